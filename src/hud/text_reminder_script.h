// A hint that shows the player what to do. It steps a whole-degree angle
// once per frame and drives a position or an alpha with its sine or cosine,
// so the motion follows the frame rate, not the clock.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Text;

// Pulses its text between transparent and opaque every 72 frames, keeping
// the colour it had before its first frame.
class TextReminderScript : public Component {
  VOLLEY_COMPONENT(TextReminderScript)
 public:
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  int angleSpeed_ = 5;
  int angleCounter_ = 0;
  Ref<Text> myText_;
  Color varCol_;
};

}  // namespace volley
