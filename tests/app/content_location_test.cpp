/*
 * Checks which content folder is chosen for a given executable folder, and what the error says
 * when there is none. A table of cases drives one temporary tree: its content and build folders
 * are cleared, Touch creates the files of the case, and the result of Find is compared with the
 * expected path. A failed search must also name each folder that Candidates lists. The second test
 * asks for the folder of the running test program itself.
 */
#include "content_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/engine_fixture.h"

namespace volley {

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders as well, so a case can list a deep path by itself.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "{}";
}

// A tree with an installed layout (prefix/bin, prefix/share/volley/content)
// and a build layout (src/build/release next to src/content).
TEST(ContentLocation, TheFirstFolderWithAScenesFileIsTaken) {
  const fs::path root = MakeTempDir("content_location");
  const std::string installedBin = (root / "prefix" / "bin").string();
  const std::string installed = (root / "prefix" / "share" / "volley" / "content").string();
  const std::string buildDir = (root / "src" / "build" / "release").string();
  const std::string source = (root / "src" / "content").string();
  fs::create_directories(installedBin);
  fs::create_directories(buildDir);

  struct Case {
    const char* what;
    std::vector<fs::path> files;  // made before the search
    std::string exeDir;
    std::string found;  // empty: none
  } cases[] = {
      {"installed", {fs::path(installed) / "scenes.json"}, installedBin, installed},
      {"a content folder without scenes.json is not one",
       {fs::path(installed) / "units" / "archer.json"},
       installedBin,
       ""},
      {"a build folder without its cache is not searched", {fs::path(source) / "scenes.json"}, buildDir, ""},
      {"a build folder finds the source tree",
       {fs::path(source) / "scenes.json", fs::path(buildDir) / "CMakeCache.txt"},
       buildDir,
       source},
      {"an installed copy wins over the source tree",
       {fs::path(source) / "scenes.json", fs::path(buildDir) / "CMakeCache.txt",
        fs::path(buildDir) / ".." / "share" / "volley" / "content" / "scenes.json"},
       buildDir,
       (root / "src" / "build" / "share" / "volley" / "content").string()},
  };
  for (const auto& c : cases) {
    // Leftovers would decide later cases: the installed scenes.json of the first would satisfy the
    // second, which expects nothing to be found.
    fs::remove_all(root / "prefix" / "share");
    fs::remove_all(root / "src");
    // The build folder lies under src and went with it. It has to exist again even for cases that
    // put no file there.
    fs::create_directories(buildDir);
    for (const auto& f : c.files) Touch(f);
    std::string error;
    // From src/build/release, ../../content leads to src/content. The expected paths hold no dots,
    // so Find must return a tidied path; the last case creates release/../share and expects
    // build/share.
    EXPECT_EQ(ContentLocation::Find(c.exeDir, "../../content", error), c.found) << c.what;
    if (c.found.empty()) {
      // Names every folder it looked in, and the way out.
      for (const auto& looked : ContentLocation::Candidates(c.exeDir, "../../content"))
        EXPECT_NE(error.find(looked), std::string::npos) << c.what << ": " << error;
      EXPECT_NE(error.find("--content DIR"), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(ContentLocation, TheExecutableIsFoundWhereItRuns) {
  const std::string dir = ContentLocation::ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  // Finding test_app there shows that the folder is the program's own and not just the current
  // directory's name.
  EXPECT_TRUE(fs::exists(fs::path(dir) / "test_app")) << dir;
}

}  // namespace

}  // namespace volley
