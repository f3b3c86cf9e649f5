/*
 * Plays device vibrations while GameController::Vibration is on. A single impact goes out at once,
 * while the success pattern runs as a routine over many frames and holds vibrating set, so that a
 * second pattern cannot overlap it.
 */
#include "flow/haptics.h"

#include "flow/game_controller.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/services/haptic_feedback.h"

namespace volley {

VOLLEY_REGISTER(Haptics) {}

void Haptics::HapticVibrate(int intensity) {
  if (!GameController::Vibration) return;
  switch (intensity) {
    case 0:
      HapticFeedback::Play(HapticType::Selection);
      break;
    case 1:
      HapticFeedback::Play(HapticType::LightImpact);
      break;
    case 2:
      HapticFeedback::Play(HapticType::MediumImpact);
      break;
    case 3:
      HapticFeedback::Play(HapticType::HeavyImpact);
      break;
    default:
      // A negative intensity also lands here and does nothing.
      if (intensity >= 4) HapticFeedback::Vibrate();
      break;
  }
}

void Haptics::SuccessVibration(int times) {
  if (GameController::Vibration && !vibrating) StartRoutine(SuccessVibrationEn(times));
}

// With times = 3 there is one pulse at once, three more after random waits counted in frames, and
// a light impact 20 frames after the last.
Routine Haptics::SuccessVibrationEn(int times) {
  if (!GameController::Vibration) co_return;
  vibrating = true;
  HapticFeedback::Play(HapticType::Success);
  for (int i = 0; i < times; i++) {
    int wait = Random::Range(8, 18);
    for (int f = 0; f < wait; f++) co_await WaitFrame{};
    HapticFeedback::Play(HapticType::Success);
  }
  for (int f = 0; f < 20; f++) co_await WaitFrame{};
  HapticFeedback::Play(HapticType::LightImpact);
  vibrating = false;
}

}  // namespace volley
