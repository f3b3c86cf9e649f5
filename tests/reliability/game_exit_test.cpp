// The game itself on damaged files: where it cannot go on it exits
// non-zero with one message naming the file, the line and what was
// expected; a damaged settings file only costs the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/files.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

struct Breakage {
  const char* name;
  const char* file;  // in a copy of the shipped content; "" for an input file
  const char* find;  // text replaced in it; "" to truncate the file to half
  const char* replace;
  const char* message;  // what the message must also say
  const char* named;    // the file the message names, when not the damaged one
};
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class GameExitTest : public ::testing::TestWithParam<Breakage> {
 protected:
  void SetUp() override {
    dir = MakeTempDir("exit");
    content = dir + "/content";
    fs::copy(ShippedContentPath(), content, fs::copy_options::recursive);
    fs::create_directories(dir + "/data");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Damages `path` as the case says.
  static void Damage(const std::string& path, const Breakage& b) {
    std::string text;
    ASSERT_TRUE(Files::ReadText(path, text)) << path;
    if (*b.find == 0) {
      text = text.substr(0, text.size() / 2);
    } else {
      size_t at = text.find(b.find);
      ASSERT_NE(at, std::string::npos) << b.find << " in " << path;
      text.replace(at, std::string(b.find).size(), b.replace);
    }
    ASSERT_TRUE(Files::WriteText(path, text, false));
  }
  std::string Args() const { return "--headless --frames 5 --content " + content + " --data-dir " + dir + "/data"; }
  std::string dir, content;
};

TEST_P(GameExitTest, ExitsWithOneClearMessage) {
  const Breakage& b = GetParam();
  std::string args = Args();
  std::string shown = b.named ? b.named : b.file;
  if (*b.file == 0) {
    shown = dir + "/input.json";
    ASSERT_TRUE(Files::WriteText(
        shown, "{\n  \"events\": [\n    {\"frame\": 3, \"type\": \"down\", \"x\": 1, \"y\": 2}\n  ]\n}\n", false));
    Damage(shown, b);
    args += " --input " + shown;
  } else {
    Damage(content + "/" + b.file, b);
  }
  RunResult r = RunVolley(args);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out.rfind("volley: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(shown + ":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(b.message), std::string::npos) << r.out;
}

const Breakage kBreakages[] = {
    {"SceneTruncated", "scenes/main.json", "", "", "not valid JSON", nullptr},
    {"TemplateWrongType", "units/castle_keep.json", "\"name\": \"", "\"name\": 4, \"x\": \"", "expected a text",
     nullptr},
    // Names the missing scene, though not the line of the list that names it.
    {"SceneListNamesAMissingFile", "scenes.json", "scenes/main.json", "scenes/gone.json", "cannot read",
     "scenes/gone.json"},
    {"InputTruncated", "", "", "", "not valid JSON", nullptr},
    {"InputWrongType", "", "\"frame\": 3", "\"frame\": [3]", "expected a whole number", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, GameExitTest, ::testing::ValuesIn(kBreakages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameExitTest, ADamagedSettingsFileOnlyCostsTheSettings) {
  std::string dir = MakeTempDir("exit-settings");
  std::string settings = dir + "/settings.json";
  ASSERT_TRUE(Files::WriteText(settings, "{\"entries\": {\"Level\": {\"int\": 3}", false));
  RunResult r = RunVolley("--headless --frames 5 --data-dir " + dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(settings + ": line 1: not valid JSON"), std::string::npos) << r.out;
  // The game saved afresh beside the kept copy.
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) aside++;
  EXPECT_EQ(aside, 1);
  std::string fresh;
  EXPECT_TRUE(Files::ReadText(settings, fresh));
  EXPECT_NE(fresh.find("\"entries\""), std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

}  // namespace volley
