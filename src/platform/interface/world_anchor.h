// A widget that follows a point of the 3D world, seen through the main
// camera: name tags, markers over units.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class WorldAnchor : public Component {
  VOLLEY_COMPONENT(WorldAnchor)
 public:
  Ref<SceneObject> target;  // none: `offset` is a fixed world point
  Vector3 offset{0, 0, 0};  // added to the target's world position
  // Behind the camera the point has no place on the screen; the widget's
  // images and texts switch off until it comes back.
  bool hideBehindCamera = true;

  // After animation, so the target's pose is this frame's.
  void AfterAnimation() override;
  void BeforeFirstFrame() override { AfterAnimation(); }
  bool onScreenSide() const { return inFront_; }
  void Validate(FieldErrors& errors) const override;

 private:
  void ShowGraphics(bool on);
  bool inFront_ = true;
};

}  // namespace volley
