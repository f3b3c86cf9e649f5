// The options a bench's engine starts from: the shipped content, headless,
// no log echo, and a data folder of its own under the temp folder, so a
// bench never reads or writes the player's settings.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/engine.h"

namespace volley {

inline EngineOptions BenchOptions(const std::string& dataFolder) {
  EngineOptions o;
  o.contentDir = VOLLEY_CONTENT_DIR_FOR_BENCH;
  o.dataDir = (std::filesystem::temp_directory_path() / dataFolder).string();
  o.echoLog = false;
  std::filesystem::create_directories(o.dataDir);
  return o;
}

}  // namespace volley
