/*
 * Fills in the label before the first frame, when GameController has read the level; without a
 * Text widget nothing happens.
 */
#include "flow/level_text.h"

#include "flow/game_controller.h"
#include "platform/core/fields.h"
#include "platform/interface/widgets.h"

namespace volley {

VOLLEY_REGISTER(LevelText) {}

void LevelText::BeforeFirstFrame() {
  if (Text* label = GetComponent<Text>()) label->text = "LEVEL " + std::to_string(GameController::Level);
}

}  // namespace volley
