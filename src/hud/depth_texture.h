#pragma once

#include "platform/core/component.h"

namespace volley {

class Camera;

// Makes the camera on its object render a depth texture too.
class DepthTexture : public Component {
  VOLLEY_COMPONENT(DepthTexture)
 public:
  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<Camera> cam_;
};

}  // namespace volley
