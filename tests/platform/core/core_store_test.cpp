#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/files.h"
#include "platform/core/store.h"
#include "support/engine_fixture.h"

namespace {

using StoreTest = EngineTest;

TEST_F(StoreTest, ValuesSurviveARestartWithTheirKinds) {
  Store::SetInt("Level", 7);
  Store::SetFloat("Volume", 0.5f);
  Store::SetString("Name", "archer");
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 7);
  EXPECT_FLOAT_EQ(Store::GetFloat("Volume", 0), 0.5f);
  EXPECT_EQ(Store::GetString("Name", ""), "archer");
  EXPECT_EQ(Store::GetInt("Missing", 42), 42);
  // A key read as another kind gives the caller's default.
  EXPECT_EQ(Store::GetInt("Name", 3), 3);
}

TEST_F(StoreTest, WritesLeaveNoTemporaryFileBehind) {
  Store::SetInt("Level", 2);
  EXPECT_TRUE(Files::FileExists(Store::FilePath()));
  EXPECT_FALSE(Files::FileExists(Store::FilePath() + ".tmp"));
}

TEST_F(StoreTest, ADamagedStoreIsKeptAsideAndTheGameStartsOnDefaults) {
  Store::SetInt("Level", 9);
  std::string path = Store::FilePath();
  Files::WriteText(path, "{\"entries\": {\"Level\": ", false);
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 1);
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dataDir))
    if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) {
      aside++;
      std::string text;
      Files::ReadText(e.path().string(), text);
      EXPECT_EQ(text, "{\"entries\": {\"Level\": ");
    }
  EXPECT_EQ(aside, 1);
  // The next write makes a fresh store; the damaged one stays where it was put.
  Store::SetInt("Level", 3);
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 3);
}

TEST_F(StoreTest, ReadTextGivesEveryByteOrFails) {
  std::string big(9000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 256);  // zero bytes too
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"short", "{\"a\": 1}\n"}, {"big", big}};
  for (const Case& c : cases) {
    std::string path = dataDir + "/" + c.name;
    ASSERT_TRUE(Files::WriteText(path, c.bytes, false));
    std::string got = "stale";
    EXPECT_TRUE(Files::ReadText(path, got)) << c.name;
    EXPECT_EQ(got, c.bytes) << c.name;
  }
  std::string got = "kept";
  EXPECT_FALSE(Files::ReadText(dataDir + "/missing", got));
  EXPECT_FALSE(Files::ReadText(dataDir, got)) << "a folder is not a file";
  EXPECT_EQ(got, "kept") << "a failed read leaves the caller's text alone";
  // Files that do not know their size ahead are read to the end.
  EXPECT_TRUE(Files::ReadText("/proc/self/status", got));
  EXPECT_NE(got.find("Name:"), std::string::npos);
}

TEST(StoreParse, RejectsWhatIsNotAStore) {
  std::map<std::string, Store::Value> out;
  std::string why;
  for (const char* bad : {"", "[]", "{\"entries\": 3}", "{\"entries\": {\"a\": {\"int\": \"x\"}}}",
                          "{\"entries\": {\"a\": {\"int\": 99999999999}}}", "{\"entries\": {\"a\": 1}}"}) {
    EXPECT_FALSE(Store::Parse(bad, out, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  EXPECT_TRUE(Store::Parse(Store::Serialize({{"a", 1}, {"b", 2.5f}, {"c", std::string("x")}}), out, why));
  EXPECT_EQ(std::get<int>(out["a"]), 1);
}

}  // namespace
