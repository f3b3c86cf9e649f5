// Shared set-up for the fuzz targets: one headless engine on the shipped
// content and a scratch data folder, made once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace volley {

namespace fuzz {
// Starts the engine on first use; later calls do nothing.
void StartEngine();
// The scratch data folder of this process.
const std::string& DataDir();
inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
}  // namespace fuzz

}  // namespace volley
