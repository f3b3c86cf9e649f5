// A hand-edited settings file with values the game never writes still
// starts a playable game on the shipped scene.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

struct HostileCase {
  const char* name;
  const char* entries;  // the "entries" object of the settings file
  int level;            // what the game then plays
  bool vibration;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileSettingsTest : public EngineTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // Writes the settings file as a user would edit it, then starts a new run.
  void StartWith(const std::string& entries) {
    engine.reset();
    ASSERT_TRUE(Files::WriteText(Files::Combine(dataDir, "settings.json"),
                                 "{\"version\": 1, \"entries\": " + entries + "}\n", false));
    Restart();
    Scene::Load(0);
    Frames(2);
  }

  // (level - 1) mod n, taken non-negative, in 64 bits.
  static size_t PictureIndex(int level, size_t n) {
    long long r = (static_cast<long long>(level) - 1) % static_cast<long long>(n);
    return static_cast<size_t>(r < 0 ? r + static_cast<long long>(n) : r);
  }

  void ExpectASaneLevel(int level) {
    ASSERT_EQ(GameController::Level, level);
    PlayerManager* pm = Singleton<PlayerManager>::Ins();
    EnemyManager* em = Singleton<EnemyManager>::Ins();
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(em, nullptr);
    ASSERT_FALSE(pm->lvlTexture.empty());
    ASSERT_FALSE(em->lvlTexture.empty());
    EXPECT_EQ(pm->currLvlTexture, pm->lvlTexture[PictureIndex(level, pm->lvlTexture.size())]);
    EXPECT_EQ(em->currLvlTexture, em->lvlTexture[PictureIndex(level, em->lvlTexture.size())]);
    EXPECT_FALSE(pm->playerList.empty());
    // The scene's colour table decides whether any soldier can stand.
    if (!em->enemyPrefabs.empty()) {
      EXPECT_FALSE(em->enemyList.empty() && em->animalList.empty());
    }
    EXPECT_TRUE(GameController::IsStarting());
  }

  void Win() {
    Input::FeedPointerDown(Vector2{100, 300});
    Frames(1);
    Input::FeedPointerUp(Vector2{100, 300});
    Frames(1);
    ASSERT_TRUE(GameController::IsPlaying());
    GameController::Ins()->LevelComplete();
    Frames(1);
    ASSERT_TRUE(GameController::IsCompleted());
  }
};

TEST_P(HostileSettingsTest, StartsASaneGameAndAWinNeverWraps) {
  const HostileCase& c = GetParam();
  StartWith(c.entries);
  ExpectASaneLevel(c.level);
  EXPECT_EQ(GameController::Vibration, c.vibration);
  // A value the store could read is never treated as damage.
  for (const auto& e : std::filesystem::directory_iterator(dataDir))
    EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path();

  Win();
  long long next = c.level == INT_MAX ? INT_MAX : static_cast<long long>(c.level) + 1;
  EXPECT_EQ(Store::GetInt("Level", -12345), next);

  // The next run plays the stored level.
  engine.reset();
  Restart();
  Scene::Load(0);
  Frames(2);
  ExpectASaneLevel(static_cast<int>(next));
}

const HostileCase kCases[] = {
    {"LevelZero", R"({"Level": {"int": 0}, "FirstLaunch": {"int": 0}})", 0, true},
    {"LevelNegative", R"({"Level": {"int": -7}, "FirstLaunch": {"int": 0}})", -7, true},
    {"LevelLowest", R"({"Level": {"int": -2147483648}, "FirstLaunch": {"int": 0}})", INT_MIN, true},
    {"LevelLargest", R"({"Level": {"int": 2147483647}, "FirstLaunch": {"int": 0}})", INT_MAX, true},
    {"LevelAnimalLevelLargeMultipleOfFive", R"({"Level": {"int": 2147483645}, "FirstLaunch": {"int": 0}})", 2147483645,
     true},
    // Only 1 reads as on.
    {"VibrationFive", R"({"Level": {"int": 3}, "Vibration": {"int": 5}, "FirstLaunch": {"int": 0}})", 3, false},
    {"VibrationNegative", R"({"Vibration": {"int": -1}, "FirstLaunch": {"int": 0}})", 1, false},
    // A setting of the wrong kind reads as its default.
    {"LevelAsText", R"({"Level": {"text": "4"}, "FirstLaunch": {"int": 0}})", 1, true},
    {"LevelAsFloat", R"({"Level": {"float": 4.5}, "Vibration": {"text": "1"}, "FirstLaunch": {"int": 0}})", 1, true},
    // Only a stored 1 is a first launch, and a first launch switches vibration off.
    {"FirstLaunchSeven", R"({"Vibration": {"int": 1}, "FirstLaunch": {"int": 7}})", 1, true},
    {"FirstLaunchUnset", R"({"Level": {"int": 6}, "Vibration": {"int": 1}})", 6, false},
};

INSTANTIATE_TEST_SUITE_P(StoredValues, HostileSettingsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
