#include "platform/services/haptic_feedback.h"

#include "platform/core/trace.h"
#include "platform/render/drawing_libraries.h"
#include "platform/services/services_server.h"

namespace volley {

const char* HapticName(HapticType t) {
  switch (t) {
    case HapticType::Selection:
      return "selection";
    case HapticType::Success:
      return "success";
    case HapticType::LightImpact:
      return "light";
    case HapticType::MediumImpact:
      return "medium";
    case HapticType::HeavyImpact:
      return "heavy";
    case HapticType::Vibrate:
      return "vibrate";
  }
  return "unknown";
}

namespace {

struct Rumble {
  float strength;  // 0..1 of both motors
  Uint32 ms;
};

Rumble RumbleFor(HapticType t) {
  switch (t) {
    case HapticType::Selection:
      return {0.15f, 30};
    case HapticType::Success:
      return {0.45f, 70};
    case HapticType::LightImpact:
      return {0.25f, 40};
    case HapticType::MediumImpact:
      return {0.5f, 60};
    case HapticType::HeavyImpact:
      return {0.9f, 90};
    case HapticType::Vibrate:
      return {0.7f, 400};
  }
  return {0, 0};
}

// Only the window backend starts SDL's controller support; headless SDL
// is not even loaded, and there is no controller to rumble.
void RumbleControllers(HapticType type) {
  if (!drawing_libraries::IsOpen() || !sdl.WasInit(SDL_INIT_GAMECONTROLLER)) return;
  Rumble r = RumbleFor(type);
  auto level = static_cast<Uint16>(r.strength * 65535.0f);
  for (int i = 0; i < sdl.NumJoysticks(); i++) {
    if (!sdl.IsGameController(i)) continue;
    // A controller stays open once opened (closing it would stop the
    // rumble at once); SDL closes them all when it quits.
    SDL_GameController* c = sdl.GameControllerFromInstanceID(sdl.JoystickGetDeviceInstanceID(i));
    if (!c) c = sdl.GameControllerOpen(i);
    if (c) sdl.GameControllerRumble(c, level, level, r.ms);
  }
}

}  // namespace

void HapticFeedback::Play(HapticType type) {
  ServicesServer::State().hapticsPlayed++;
  Trace::Event("haptic", {{"kind", HapticName(type)}});
  RumbleControllers(type);
}

int HapticFeedback::playedCount() { return ServicesServer::State().hapticsPlayed; }

}  // namespace volley
