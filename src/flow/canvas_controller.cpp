/*
 * Ties the four panels to scene fields, reports the ones left unset, and switches them to match
 * the static game state.
 */
#include "flow/canvas_controller.h"

#include "flow/game_controller.h"
#include "platform/core/fields.h"

namespace volley {

VOLLEY_REGISTER(CanvasController) {
  t.Field("PanelMenu", &CanvasController::PanelMenu);
  t.Field("PanelHUD", &CanvasController::PanelHUD);
  t.Field("PanelComplete", &CanvasController::PanelComplete);
  t.Field("PanelGameOver", &CanvasController::PanelGameOver);
}

void CanvasController::Validate(FieldErrors& errors) const {
  if (!PanelMenu) errors.Fail("PanelMenu", "the menu panel object");
  if (!PanelHUD) errors.Fail("PanelHUD", "the in-game panel object");
  if (!PanelComplete) errors.Fail("PanelComplete", "the completion panel object");
  if (!PanelGameOver) errors.Fail("PanelGameOver", "the failure panel object");
}

// Reads the state at the moment of the call, so callers set it first. In SETTINGS all four tests
// are false and no panel shows.
void CanvasController::PanelControl() {
  PanelMenu->SetActive(GameController::IsStarting());
  PanelHUD->SetActive(GameController::IsPlaying());
  PanelComplete->SetActive(GameController::IsCompleted());
  PanelGameOver->SetActive(GameController::IsGameOver());
}

}  // namespace volley
