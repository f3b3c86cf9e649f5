// What is heard in whole games: every game event in the trace has its
// sound on its own frame, and every sound has its event.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "autoplay.h"
#include "flow/game_controller.h"
#include "platform/core/input.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// The sound a game event makes, and the kind of event it is for coverage
// ("hit:bomb"); no sound for events that make none.
struct Heard {
  std::string kind;
  std::vector<std::string> sounds;
};

// Turns one trace event into a coverage kind and the sounds due on the same frame. Kinds that
// branch carry a suffix: a hit whose kind is "bomb" gives "hit:bomb" with arrow_bomb, and a hit of
// another kind gives arrow_body. An empty kind tells the caller to skip the event.
Heard SoundsOf(const Json& e) {
  const std::string type = e.value("type", "");
  auto str = [&](const char* k) { return e.value(k, std::string()); };
  if (type == "fire") return {type, {"bow_draw"}};
  if (type == "arrow_launch") return {type, {"bow_release", "arrow_whoosh"}};
  if (type == "arrow_land") return {type, {"arrow_ground"}};
  if (type == "hit") return {type + ":" + str("kind"), {str("kind") == "bomb" ? "arrow_bomb" : "arrow_body"}};
  if (type == "death") {
    static const std::map<std::string, std::string> bySide = {
        {"player", "archer_fall"}, {"enemy", "soldier_fall"}, {"animal", "animal_fall"}};
    // at() throws for a side outside the table, so an unknown one fails the test instead of
    // passing unheard.
    return {type + ":" + str("side"), {bySide.at(str("side"))}};
  }
  if (type == "explosion") return {type, {"explosion"}};
  if (type == "fall") return {type, {"rider_thrown"}};
  if (type == "get_up") return {type, {"rider_get_up"}};
  if (type == "strike") {
    if (str("kind") == "sword") return {"strike:sword", {"sword_strike"}};
    // rfind from position 0 can match only at the start, so this is a prefix test: a unit whose
    // name begins with "Bear" gives bear_strike and the rest give hoof_strike.
    return {"strike:animal", {str("unit").rfind("Bear", 0) == 0 ? "bear_strike" : "hoof_strike"}};
  }
  if (type == "victory") return {type + ":" + str("side"), {"cheer"}};
  if (type == "state") {
    static const std::map<std::string, std::string> byState = {
        {"PLAYING", "start"}, {"COMPLETE", "level_complete"}, {"GAMEOVER", "level_failed"}};
    auto it = byState.find(str("state"));
    // States outside the table, such as STARTING, are silent and do not count towards coverage.
    if (it != byState.end()) return {"state:" + it->first, {it->second}};
    return {"", {}};
  }
  if (type == "button") {
    const std::string o = str("object");
    bool isSwitch = o == "Canvas/Settings" || o == "Canvas/Sound";
    return {type, {isSwitch ? "switch" : "button"}};
  }
  return {"", {}};
}

struct Game {
  const char* what;
  int level;
  uint64_t seed;
  int botLevels;  // 0: no one shoots, the enemies win
};

class SoundGameTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.seed = seed;
    return o;
  }
  // Runs one game from a clean trace to its end. The order matters: the seed is set before the
  // restart, the level is stored before the scene load that reads it, and the trace is cleared
  // just before that load.
  void Play(const Game& g) {
    seed = g.seed;
    Restart();
    Store::SetInt("Level", g.level);
    Store::SetInt("FirstLaunch", 0);
    Trace::ClearCaptured();
    Scene::Load(0);
    if (g.botLevels > 0) {
      Autoplay bot(g.botLevels);
      // At most 60 * 240 = 14400 frames, so a bot that never finishes fails below by name instead
      // of hanging.
      for (int f = 0; f < 60 * 240 && !bot.done(); f++) {
        bot.BeforeFrame();
        engine->RunHeadlessFrame();
      }
      ASSERT_TRUE(bot.done()) << g.what;
    } else {
      Frames(2);
      // One press starts play and nothing is shot after it, so the loop only waits for the loss,
      // for at most 60 * 120 = 7200 frames.
      Input::FeedPointerDown({540, 300});
      Frames(1);
      Input::FeedPointerUp({540, 300});
      for (int f = 0; f < 60 * 120 && !GameController::IsGameOver(); f++) Frames(1);
      ASSERT_TRUE(GameController::IsGameOver()) << g.what;
      // Sounds and events that trail the loss are recorded and compared too.
      Frames(30);
    }
  }
  uint64_t seed = 0;
};

TEST_F(SoundGameTest, EveryGameEventIsHeardOnItsFrameAndNothingElseIs) {
  // Level and seed are picked so that the games together produce the kinds listed at the end;
  // changing one can break that coverage.
  const Game games[] = {
      {"two levels won, a button between", 1, 0, 2},
      {"riders thrown and an animal's strike", 55, 1, 1},
      {"a sword's strike", 46, 0, 1},
      {"a bomb hit", 46, 1, 1},
      {"a level lost", 1, 0, 0},
  };
  std::set<std::string> covered;
  for (const Game& g : games) {
    Play(g);
    // Keyed by frame, with repeats kept: two arrows landing on one frame put arrow_ground in each
    // list twice, so a dropped or doubled sound shows.
    std::map<long long, std::vector<std::string>> expected, heard;
    std::set<long long> loads;
    std::vector<long long> ambienceFrames;
    std::istringstream in(Trace::captured());
    std::string line;
    while (std::getline(in, line)) {
      Json e = Json::parse(line);
      long long frame = e["frame"];
      if (e["type"] == "sound") {
        // No event in SoundsOf() asks for a looping sound, so loops stay out of the comparison and
        // are checked against scene loads.
        if (e.value("loop", false))
          ambienceFrames.push_back(frame);
        else
          heard[frame].push_back(e["name"]);
        continue;
      }
      if (e["type"] == "scene_load") loads.insert(frame);
      Heard h = SoundsOf(e);
      if (h.kind.empty()) continue;
      covered.insert(h.kind);
      for (auto& s : h.sounds) expected[frame].push_back(s);
    }
    // Order within a frame carries no meaning, so both sides are sorted first.
    for (auto* m : {&expected, &heard})
      for (auto& [f, names] : *m) std::sort(names.begin(), names.end());
    EXPECT_EQ(heard, expected) << g.what;
    ASSERT_FALSE(ambienceFrames.empty()) << g.what;
    EXPECT_TRUE(loads.count(ambienceFrames.front())) << g.what << ": the field is heard from the level's load";
  }
  // Guards against an empty pass: an event that never happened would leave both maps equally
  // silent.
  for (const char* kind : {"fire",          "arrow_launch",  "arrow_land",     "hit:enemy",      "hit:animal",
                           "hit:bomb",      "death:player",  "death:enemy",    "death:animal",   "explosion",
                           "fall",          "get_up",        "strike:sword",   "strike:animal",  "victory:player",
                           "victory:enemy", "state:PLAYING", "state:COMPLETE", "state:GAMEOVER", "button"})
    EXPECT_TRUE(covered.count(kind)) << kind << " never happened in these games; pick others";
}

}  // namespace

}  // namespace volley
