// One input of the navigation tile fuzz target; the unit tests replay its
// corpus through it too. Aborts where the game would crash or misbehave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace volley {

// `scratch` is a folder of the caller's own; the first call fixes it.
void TileFileInput(const uint8_t* data, size_t size, const std::string& scratch);

}  // namespace volley
