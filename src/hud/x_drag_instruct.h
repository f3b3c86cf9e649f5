// A hint that shows the player what to do. It steps a whole-degree angle
// once per frame and drives a position or an alpha with its sine or cosine,
// so the motion follows the frame rate, not the clock.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class InterfaceRect;

// Swings its rectangle's anchored x between left and right, one swing
// there and back every 120 frames, starting in the middle toward right.
class XDragInstruct : public Component {
  VOLLEY_COMPONENT(XDragInstruct)
 public:
  float left = 0;
  float right = 0;

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  int counter() const { return counter_; }

 private:
  int counter_ = 0;
  Ref<InterfaceRect> rt_;
};

}  // namespace volley
