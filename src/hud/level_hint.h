// A hint for the first levels: its text shows on levels 1 to lastLevel and
// is hidden after, when the player has learnt it. The rectangle stays, so
// the layout does not shift from level to level.
#pragma once

#include "platform/core/component.h"

namespace volley {

class Text;

class LevelHint : public Component {
  VOLLEY_COMPONENT(LevelHint)
 public:
  int lastLevel = 3;

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<Text> text_;
};

}  // namespace volley
