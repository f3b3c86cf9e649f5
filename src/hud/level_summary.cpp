/*
 * Polls the current feedback every frame and turns its two counts into one line of text, with
 * singular or plural words chosen separately.
 */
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
  // Written only when a count changes.
  if (f->kills() == kills_ && f->arrows() == arrows_) return;
  // The stored counts start at -1, so even an untouched level gets written, as "0 KILLS WITH 0
  // ARROWS".
  kills_ = f->kills();
  arrows_ = f->arrows();
  text_->text = std::to_string(kills_) + (kills_ == 1 ? " KILL WITH " : " KILLS WITH ") + std::to_string(arrows_) +
                (arrows_ == 1 ? " ARROW" : " ARROWS");
}

}  // namespace volley
