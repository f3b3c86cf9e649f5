/*
 * Gives each test a fresh engine on its own data folder and reads back what the engine traced.
 * MakeTempDir names and records the folders, which are removed when the program exits normally.
 * Its first call also sweeps up those of dead programs. EngineTest captures the trace in memory,
 * and TraceEvents filters that text by type.
 */
#include "support/engine_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/trace.h"

namespace volley {

namespace {
// Every folder a test program made goes when it exits, so runs do not pile
// up in the temporary folder. A forked child leaves them to its parent.
struct TempDirs {
  // Guards the list when several threads ask for folders.
  std::mutex mutex;
  std::vector<std::string> made;
  pid_t owner = ::getpid();
  ~TempDirs() {
    if (::getpid() != owner) return;
    std::error_code ec;
    for (const std::string& d : made) std::filesystem::remove_all(d, ec);
  }
};
// Built on first use and destroyed at normal exit. A kill or _Exit skips the destructor, and the
// sweep covers that.
TempDirs& Made() {
  static TempDirs dirs;
  return dirs;
}
}  // namespace

void SweepGoneTestFolders(const std::string& tempDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  // Collected first and removed after the loop, so the folder is not changed while it is being
  // iterated.
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec)) {
    // volley-TAG-PID-N, as MakeTempDir names them.
    const std::string name = it->path().filename().string();
    if (name.rfind("volley-", 0) != 0) continue;
    size_t lastDash = name.rfind('-');
    // Parsed from the right because a tag may hold dashes itself, as in
    // volley-level-pictures-12-0.
    size_t pidDash = lastDash == std::string::npos || lastDash == 0 ? std::string::npos : name.rfind('-', lastDash - 1);
    // Index 6 is the dash of the prefix, so a smaller value than 7 means the name has no tag.
    if (pidDash == std::string::npos || pidDash < 7) continue;
    const std::string pid = name.substr(pidDash + 1, lastDash - pidDash - 1), n = name.substr(lastDash + 1);
    // At most nine digits, so the number fits a pid_t and stol cannot throw.
    auto digits = [](const std::string& t) {
      return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(pid) || !digits(n) || !it->is_directory(ec)) continue;
    // Signal 0 sends nothing and just tests for the process. Any error but ESRCH, such as EPERM
    // for another user's process, means it may be alive.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH) continue;
    // Old as well: a run in another process namespace may look gone from here.
    auto age = now - fs::last_write_time(it->path(), ec);
    if (!ec && age > std::chrono::minutes(10)) gone.push_back(it->path());
  }
  for (const fs::path& p : gone) fs::remove_all(p, ec);
}

std::string MakeTempDir(const std::string& tag) {
  // What test programs killed before their end left behind goes with the
  // next program's first folder.
  static const bool swept = (SweepGoneTestFolders(std::filesystem::temp_directory_path().string()), true);
  (void)swept;
  static std::atomic<int> counter{0};
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("volley-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                        .string();
  // A process id can be reused, so a folder of this name may be left from an earlier program.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TempDirs& dirs = Made();
  std::lock_guard<std::mutex> lock(dirs.mutex);
  dirs.made.push_back(dir);
  return dir;
}

std::vector<SceneObject*> BuildSceneText(JsonDoc& doc, const std::string& text, const std::string& file) {
  doc = ParseJson(text, file);
  return BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
}

std::string FixturePath(const std::string& relative) { return std::string(VOLLEY_TEST_FIXTURES) + "/" + relative; }
std::string ShippedContentPath() { return VOLLEY_CONTENT_DIR_FOR_TESTS; }

std::vector<Json> TraceEvents(const std::string& type) {
  std::vector<Json> out;
  std::istringstream in(Trace::captured());
  std::string line;
  while (std::getline(in, line)) {
    // Parsing without exceptions lets lines that are not JSON be skipped.
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("type", "") == type) out.push_back(j);
  }
  return out;
}

EngineOptions EngineTest::Options() {
  EngineOptions o;
  o.dataDir = dataDir;
  o.contentDir = ShippedContentPath();
  o.echoLog = false;
  return o;
}

void EngineTest::SetUp() {
  dataDir = MakeTempDir("data");
  Trace::ClearCaptured();
  // Capture starts before the engine is built, so its start-up events are kept too.
  Trace::CaptureToMemory(true);
  engine = std::make_unique<Engine>(Options());
}

void EngineTest::TearDown() {
  engine.reset();
  Content::ClearTemplates();
  Trace::CaptureToMemory(false);
  Trace::ClearCaptured();
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
}

void EngineTest::Restart() {
  // The old engine has to go before the new one is built; assigning directly would let both exist
  // at once.
  engine.reset();
  Content::ClearTemplates();
  engine = std::make_unique<Engine>(Options());
}

}  // namespace volley
