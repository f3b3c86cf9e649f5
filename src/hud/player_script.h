// Moves its object steadily along world +z and steers it sideways while the
// player drags a finger across the screen, leaning into the turn by up to 60
// degrees of yaw. Every rate is per frame. Works only during play.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class PlayerScript : public Component {
  VOLLEY_COMPONENT(PlayerScript)
 public:
  // The instance created last, and its node (none once it is gone).
  static Ref<PlayerScript> inst;
  static Node* t();

  float speed = 0.05f;  // world units per frame
  // x bounds: the lower first, then the upper.
  std::vector<float> restraint;

  void Create() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  bool holding() const { return holding_; }
  float turnAngle() const { return turnAngle_; }
  float varSpeed() const { return varSpeed_; }

 private:
  // The pointer in viewport units (0..1 across the main camera's view).
  static Vector2 PointerViewport();

  bool holding_ = false;
  Vector2 startMouse_;
  Vector2 currentMouse_;
  float startX_ = 0;
  float turnAngle_ = 0;
  float varSpeed_ = 0;
};

}  // namespace volley
