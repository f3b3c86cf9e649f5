#include "platform/render/controller_rumble.h"

#include "platform/render/internal/drawing_libraries.h"

namespace volley {

void RumbleControllers(float strength, uint32_t ms) {
  // Headless SDL is not even loaded.
  if (!drawing_libraries::IsOpen() || !sdl.WasInit(SDL_INIT_GAMECONTROLLER)) return;
  auto level = static_cast<Uint16>(strength * 65535.0f);
  for (int i = 0; i < sdl.NumJoysticks(); i++) {
    if (!sdl.IsGameController(i)) continue;
    // A controller stays open once opened (closing it would stop the
    // rumble at once); SDL closes them all when it quits.
    SDL_GameController* c = sdl.GameControllerFromInstanceID(sdl.JoystickGetDeviceInstanceID(i));
    if (!c) c = sdl.GameControllerOpen(i);
    if (c) sdl.GameControllerRumble(c, level, level, ms);
  }
}

}  // namespace volley
