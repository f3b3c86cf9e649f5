// The options a bench's engine starts from: the shipped content, headless,
// no log echo, and a data folder of its own under the temp folder, so a
// bench never reads or writes the player's settings.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/engine.h"

namespace volley {

namespace bench_files {
// Everything a bench made under the temp folder goes when it exits.
struct Made {
  std::vector<std::filesystem::path> paths;
  ~Made() {
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove_all(p, ec);
  }
};
inline Made& Paths() {
  static Made made;
  return made;
}
}  // namespace bench_files

// `name` under the temp folder, removed when the bench program ends.
inline std::string BenchTempPath(const std::string& name) {
  std::filesystem::path p = std::filesystem::temp_directory_path() / name;
  bench_files::Paths().paths.push_back(p);
  return p.string();
}

inline EngineOptions BenchOptions(const std::string& dataFolder) {
  EngineOptions o;
  o.contentDir = VOLLEY_CONTENT_DIR_FOR_BENCH;
  o.dataDir = BenchTempPath(dataFolder);
  o.echoLog = false;
  std::filesystem::create_directories(o.dataDir);
  return o;
}

}  // namespace volley
