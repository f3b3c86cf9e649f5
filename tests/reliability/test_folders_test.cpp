// Test programs killed before their end leave their temporary folders;
// the next program removes those, and only those.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/core/files.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

TEST(TestFolders, OnlyOldFoldersOfGoneProgramsAreSwept) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool old;
    bool folder;
    bool swept;
  } cases[] = {
      {"volley-data-" + gone + "-3", true, true, true},   {"volley-level-pictures-" + gone + "-0", true, true, true},
      {"volley-data-" + gone + "-4", false, true, false},  // may be a run in another namespace
      {"volley-data-" + alive + "-0", true, true, false}, {"volley-data-" + gone + "-5", true, false, false},  // a file
      {"volley-" + gone + "-1", true, true, false},  // not a name MakeTempDir gives
      {"other-data-" + gone + "-1", true, true, false},   {"volley-data-" + gone + "-x", true, true, false},
  };
  std::string dir = MakeTempDir("sweep");
  for (const Case& c : cases) {
    fs::path p = fs::path(dir) / c.name;
    if (c.folder) {
      fs::create_directories(p / "inside");
    } else {
      ASSERT_TRUE(Files::WriteText(p.string(), "x", false));
    }
    if (c.old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  SweepGoneTestFolders(dir);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::path(dir) / c.name), !c.swept) << c.name;
}

}  // namespace

}  // namespace volley
