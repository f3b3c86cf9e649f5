/*
 * Flips the vibration and sound switches and keeps each off indicator opposite to its switch. Each
 * toggle changes the switch first and refreshes its indicator afterwards.
 */
#include "flow/game_settings.h"

#include "flow/game_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/trace.h"
#include "util/a.h"

namespace volley {

VOLLEY_REGISTER(GameSettings) {
  t.Field("VibrationOff", &GameSettings::VibrationOff);
  t.Field("SoundOff", &GameSettings::SoundOff);
  t.Method("VibrationToggle", &GameSettings::VibrationToggle);
  t.Method("SoundToggle", &GameSettings::SoundToggle);
}

void GameSettings::Validate(FieldErrors& errors) const {
  if (!VibrationOff) errors.Fail("VibrationOff", "the vibration-off indicator object");
}

void GameSettings::BeforeFirstFrame() {
  SoundButton();
  SoundIndicator();
}

// Changes both the live value, which Haptics reads, and the stored one, which the next
// StartingGame reads; without the second the choice would be lost on a reload.
void GameSettings::VibrationToggle() {
  GameController::Vibration = !GameController::Vibration;
  A::SetData(Data::Vibration, GameController::Vibration);
  SoundButton();
}

void GameSettings::SoundToggle() {
  Audio::SetEnabled(!Audio::enabled());
  SoundIndicator();
}

// Drives the vibration indicator, despite its name.
void GameSettings::SoundButton() { VibrationOff->SetActive(!GameController::Vibration); }

void GameSettings::SoundIndicator() {
  if (SoundOff) SoundOff->SetActive(!Audio::enabled());
}

}  // namespace volley
