#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace volley {

namespace fuzz {

const std::string& DataDir() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("volley-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

void StartEngine() {
  static std::unique_ptr<Engine> engine;
  if (engine) return;
  EngineOptions o;
  o.headless = true;
  o.dataDir = DataDir();
  o.contentDir = VOLLEY_FUZZ_CONTENT_DIR;
  // Millions of rejected inputs would otherwise each print a line.
  o.echoLog = false;
  engine = std::make_unique<Engine>(o);
  // The scratch folder goes when the fuzzer exits normally.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(DataDir(), ec);
  });
}

}  // namespace fuzz

}  // namespace volley
