// A hint that shows the player what to do. It steps a whole-degree angle
// once per frame and drives a position or an alpha with its sine or cosine,
// so the motion follows the frame rate, not the clock.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class InterfaceRect;

// A finger tracing a figure of eight lying on its side around where its
// rectangle stood; one figure takes 360 / angleSpeed frames.
class FingerPath : public Component {
  VOLLEY_COMPONENT(FingerPath)
 public:
  float xLength = 0;   // half-width, screen pixels on an overlay canvas
  float yLength = 0;   // half-height
  int angleSpeed = 5;  // degrees per frame
  int angleCos = 0;    // angle of the horizontal motion
  int angleSin = 0;    // angle of the vertical motion, stepped twice as fast

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<InterfaceRect> rt_;
  Vector2 startPos_;
};

}  // namespace volley
