// The completion panel's account of the level: its kills and the arrows
// loosed for them, written into the text widget on the same object.
#pragma once

#include "platform/core/component.h"

namespace volley {

class Text;

class LevelSummary : public Component {
  VOLLEY_COMPONENT(LevelSummary)
 public:
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<Text> text_;
  int kills_ = -1;
  int arrows_ = -1;
};

}  // namespace volley
