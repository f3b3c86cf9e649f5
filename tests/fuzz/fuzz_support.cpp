#include "fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace volley {

namespace fuzz {

namespace {
// A fuzzer that found a crash ends without its exit handlers: the folders of
// runs whose process is gone go with the next run.
void SweepGoneRuns(const std::filesystem::path& temp) {
  std::error_code ec;
  const std::string prefix = "volley-fuzz-";
  std::vector<std::filesystem::path> gone;
  for (std::filesystem::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string pid = name.substr(prefix.size());
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) gone.push_back(it->path());
  }
  for (const auto& p : gone) std::filesystem::remove_all(p, ec);
}
}  // namespace

const std::string& DataDir() {
  static const std::string dir = [] {
    SweepGoneRuns(std::filesystem::temp_directory_path());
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
