/*
 * Switches the sibling text on or off by comparing the current level with lastLevel each frame,
 * touching the widget only when the answer changes.
 */
#include "hud/level_hint.h"

#include "flow/game_controller.h"
#include "hud/needs_sibling.h"
#include "platform/core/fields.h"
#include "platform/interface/widgets.h"

namespace volley {

VOLLEY_REGISTER(LevelHint) { t.Field("lastLevel", &LevelHint::lastLevel); }

void LevelHint::Validate(FieldErrors& errors) const {
  NeedSibling<Text>(*this, errors, "a Text");
  if (lastLevel < 0) errors.Fail("lastLevel", "a level number, 0 or more");
}

void LevelHint::BeforeFirstFrame() {
  text_ = Ref<Text>(GetComponent<Text>());
  // Applies the level rule at once, so a hint past its last level starts hidden.
  EveryFrame();
}

void LevelHint::EveryFrame() {
  // The level can move on without the scene being made again.
  bool show = GameController::Level <= lastLevel;
  if (text_ && text_->enabled() != show) text_->SetEnabled(show);
}

}  // namespace volley
