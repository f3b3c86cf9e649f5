// The completion panel's account of the level: the foes brought down, as
// praise, written into the text widget on the same object.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace volley {

class Text;

class LevelSummary : public Component {
  VOLLEY_COMPONENT(LevelSummary)
 public:
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  static std::string SummaryLine(int kills);

 private:
  Ref<Text> text_;
  int kills_ = -1;
};

}  // namespace volley
