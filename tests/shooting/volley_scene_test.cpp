// A volley on the game's own scene, driven by the pointer as a player would.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/core/files.h"
#include "platform/core/store.h"
#include "shooting_fixture.h"

namespace volley {

namespace {

// LaunchGame sets no scene list of its own, unlike Launch in the base fixture, so index 0 comes
// from the list the engine already has.
class GameSceneVolley : public ShootingTest {
 protected:
  void LaunchGame() {
    Scene::Load(0);
    Frames(1);
  }
};

TEST_F(GameSceneVolley, EveryArcherShootsItsPointAndEveryArrowComesDown) {
  LaunchGame();
  size_t archers = Archers().size();
  ASSERT_GT(archers, 0u);
  // The first press only starts play.
  Press({540, 300});
  Release({540, 300});
  ASSERT_EQ(GameController::State, GameState::PLAYING);
  Vector3 from{-6, 0.05f, 14}, to{6, 0.05f, 18};
  // The pointer goes down 30 pixels left of the line's start, so the first move below already
  // covers some distance.
  Press(ScreenOf(from) + Vector2{-30, 0});
  // Twenty-one moves of one frame each: i / 20 runs from 0 to 1, so x goes from -6 to 6 in steps
  // of 0.6 and both ends are touched.
  for (int i = 0; i <= 20; i++) MoveHeld(ScreenOf(Vector3::Lerp(from, to, static_cast<float>(i) / 20)));
  Release(ScreenOf(to));
  ASSERT_EQ(TraceEvents("volley").size(), 1u);
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), archers);
  const std::vector<Vector3>& pts = DM()->drawList;
  // Targets are dealt out in the order of the drawn points and wrap round when there are more
  // archers than points: with 20 points, shot 20 takes point 0 again.
  for (size_t i = 0; i < fires.size(); i++) EXPECT_EQ(JsonVec(fires[i]["target"]), pts[i % pts.size()]) << i;

  Frames(240);
  std::vector<Json> launches = TraceEvents("arrow_launch");
  EXPECT_EQ(launches.size(), archers);
  // An arrow ends either on the ground or in a unit, so the two counts together must account for
  // every launch.
  size_t down = TraceEvents("arrow_land").size() + TraceEvents("hit").size();
  EXPECT_EQ(down, archers);
  for (const Json& l : TraceEvents("arrow_land"))
    EXPECT_LT(Vector3::Distance(JsonVec(l["position"]), JsonVec(l["target"])), 0.1f);
  // Everyone is armed again for the next volley.
  for (Player* p : Archers()) EXPECT_TRUE(p->currArrow) << p->name();
}

// Level 3 puts twenty-four archers on the field.
class CrowdVolley : public GameSceneVolley {
 protected:
  // SetUp calls this before the test body runs, when `mix` is still empty. The test therefore
  // fills `mix` and calls Restart, which asks for the options again.
  EngineOptions Options() override {
    EngineOptions o = GameSceneVolley::Options();
    o.audioOutFile = mix;
    return o;
  }
  std::string mix;
};

TEST_F(CrowdVolley, TwentyFourBowsKeepToTheVoiceLimitAndTheMixNeverClips) {
  mix = MakeTempDir("mix") + "/volley.wav";
  Restart();
  Store::SetInt("Level", 3);
  Store::SetInt("FirstLaunch", 0);
  LaunchGame();
  ASSERT_EQ(Archers().size(), 24u);
  Press({540, 300});
  Release({540, 300});
  Vector3 from{-6, 0.05f, 14}, to{6, 0.05f, 18};
  Press(ScreenOf(from));
  for (int i = 0; i <= 20; i++) MoveHeld(ScreenOf(Vector3::Lerp(from, to, static_cast<float>(i) / 20)));
  Release(ScreenOf(to));
  int most = 0;
  for (int f = 0; f < 240; f++) {
    Frames(1);
    most = std::max(most, Audio::voicesPlaying());
  }
  EXPECT_LE(most, Mixer::kVoices);
  EXPECT_GE(most, 4) << "a volley this size is heard in several voices";

  // Every bow is asked for; each sound takes no more voices at once than its limit.
  JsonDoc list = LoadJsonFile(Files::InContent("sounds/sounds.json"));
  std::map<std::string, int> limit;
  // A sound without a limit of its own may use the whole voice pool.
  for (const Json& s : list.root["sounds"]) limit[s["name"]] = s.value("limit", Mixer::kVoices);
  std::map<std::string, int> asked;
  std::map<std::pair<std::string, long long>, int> voicedOnFrame;
  for (const Json& s : TraceEvents("sound")) {
    asked[s["name"]]++;
    // A negative voice means the sound was asked for but got none, so it counts in `asked` only.
    if (s["voice"].get<int>() >= 0) voicedOnFrame[{s["name"], s["frame"].get<long long>()}]++;
  }
  EXPECT_EQ(asked["bow_draw"], 24);
  EXPECT_EQ(asked["bow_release"], 24);
  for (auto& [key, n] : voicedOnFrame) EXPECT_LE(n, limit[key.first]) << key.first << " on frame " << key.second;

  // The file is read only once the engine is gone and can no longer be writing to it.
  engine.reset();
  std::vector<unsigned char> wav;
  ASSERT_TRUE(Files::ReadBytes(mix, wav));
  ASSERT_GT(wav.size(), 44u + 240 * 800 * 4);
  int peak = 0;
  // Samples start after the 44-byte WAV header, low byte first. The cast restores the sign: bytes
  // 00 80 give -32768, whose absolute value still fits in an int.
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(wav[i] | wav[i + 1] << 8)));
  EXPECT_LE(peak, static_cast<int>(std::ceil(Mixer::kCeiling * 32767)));
  EXPECT_GT(peak, 3000) << "the volley is not heard";
}

}  // namespace

}  // namespace volley
