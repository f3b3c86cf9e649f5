// Rumble on game controllers, which SDL (opened by the window) reaches.
#pragma once

#include <cstdint>

namespace volley {

// Both motors of every game controller at `strength` (0..1) for `ms`
// milliseconds. Only the window backend starts SDL's controller support;
// in any other run there is no controller to rumble and this does nothing.
void RumbleControllers(float strength, uint32_t ms);

}  // namespace volley
