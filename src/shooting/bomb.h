// A bomb on the enemies' side: an arrow through it sets it off, and every
// soldier and animal within the blast dies.
#pragma once

#include "platform/core/component.h"

namespace volley {

class Bomb : public Component {
  VOLLEY_COMPONENT(Bomb)

 public:
  static constexpr float kRadius = 6;

  Ref<SceneObject> explosionPS;

  void Explosion();
  void Validate(FieldErrors& errors) const override;
};

}  // namespace volley
