#include "support/engine_fixture.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/files.h"
#include "platform/core/trace.h"

namespace volley {

namespace {
// Every folder a test program made goes when it exits, so runs do not pile
// up in the temporary folder. A forked child leaves them to its parent.
struct TempDirs {
  std::mutex mutex;
  std::vector<std::string> made;
  pid_t owner = ::getpid();
  ~TempDirs() {
    if (::getpid() != owner) return;
    std::error_code ec;
    for (const std::string& d : made) std::filesystem::remove_all(d, ec);
  }
};
TempDirs& Made() {
  static TempDirs dirs;
  return dirs;
}
}  // namespace

std::string MakeTempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("volley-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                        .string();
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
  engine.reset();
  Content::ClearTemplates();
  engine = std::make_unique<Engine>(Options());
}

EngineOptions OwnContentTest::Options() {
  if (contentDir.empty()) {
    contentDir = MakeTempDir("own-content");
    PrepareContent();
  }
  EngineOptions o = EngineTest::Options();
  o.contentDir = contentDir;
  return o;
}

void OwnContentTest::TearDown() {
  EngineTest::TearDown();
  std::error_code ec;
  std::filesystem::remove_all(contentDir, ec);
}

void OwnContentTest::Put(const std::string& file, const std::string& text) {
  std::string path = Files::Combine(contentDir, file);
  ASSERT_TRUE(Files::CreateDirectories(Files::DirectoryName(path)));
  ASSERT_TRUE(Files::WriteText(path, text, false));
}

}  // namespace volley
