#include "hud/level_summary.h"

#include <string>

#include "hud/needs_sibling.h"
#include "hud/play_feedback.h"
#include "platform/core/fields.h"
#include "platform/interface/widgets.h"

namespace volley {

VOLLEY_REGISTER(LevelSummary) {}

void LevelSummary::Validate(FieldErrors& errors) const { NeedSibling<Text>(*this, errors, "a Text"); }

void LevelSummary::BeforeFirstFrame() { text_ = Ref<Text>(GetComponent<Text>()); }

void LevelSummary::EveryFrame() {
  PlayFeedback* f = PlayFeedback::current();
  if (!text_ || !f) return;
  // Written only when the count changes.
  if (f->kills() == kills_) return;
  kills_ = f->kills();
  text_->text = SummaryLine(kills_);
}

std::string LevelSummary::SummaryLine(int kills) {
  // The panel shows on a win only: the line praises the cleared field. Arrows
  // are left out, as a count of them reads as a reproach.
  if (kills <= 0) return "FIELD CLEARED!";
  if (kills == 1) return "THE FOE IS DOWN!";
  return "ALL " + std::to_string(kills) + " FOES DOWN!";
}

}  // namespace volley
