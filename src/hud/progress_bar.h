// Fills an image as a tracked object closes in on a finish line along +z.
// The fill uses squared distances, so it grows slowly at first and fast
// near the line; past the line it freezes.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Image;

class ProgressBar : public Component {
  VOLLEY_COMPONENT(ProgressBar)
 public:
  Ref<Image> fillImage;
  Ref<SceneObject> PC;
  Ref<SceneObject> FinishLine;

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  float GetDist() const;

  Vector3 endPos_;
  float fullDist_ = 0;
};

}  // namespace volley
