// The whole game through its own input path: the shipped scene, the
// autoplay bot or scripted pointer events, and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "autoplay.h"
#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "ragdoll/ragdoll_manager.h"
#include "shooting/arrow.h"
#include "shooting/player.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"
#include "unit_trace.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

class GameTest : public EngineTest {
 protected:
  // Starts the game as a new run would, on the stored `level`.
  void Boot(int level = 0) {
    if (level > 0) {
      Store::SetInt("Level", level);
      Store::SetInt("FirstLaunch", 0);
    }
    Scene::Load(0);
  }
  // Plays with the bot until it has `levels` results or `maxFrames` pass.
  const std::vector<LevelResult>& PlayWithBot(int levels, int maxFrames = 60 * 240) {
    bot = std::make_unique<Autoplay>(levels);
    for (int f = 0; f < maxFrames && !bot->done(); f++) {
      bot->BeforeFrame();
      engine->RunHeadlessFrame();
    }
    return bot->results();
  }
  int StoredLevel() { return Store::GetInt("Level", 1); }
  std::unique_ptr<Autoplay> bot;
};

TEST_F(GameTest, TheBotWinsLevelOneAndTheStoredLevelGoesUp) {
  Boot();
  auto& r = PlayWithBot(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].level, 1);
  EXPECT_EQ(r[0].result, "won");
  EXPECT_GT(r[0].arrows, 0);
  EXPECT_GT(r[0].kills, 0);
  EXPECT_EQ(StoredLevel(), 2);
  EXPECT_EQ(GameController::Level, 1);  // until the next load
  EXPECT_FALSE(TraceEvents("death").empty());
  auto done = TraceEvents("analytics");
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back()["status"], "complete");
}

TEST_F(GameTest, ALevelIsLostWhenNobodyShoots) {
  Boot();
  Input::FeedPointerDown({540, 960});
  Input::FeedPointerUp({540, 960});
  // Hold still: no drag ever fires a volley.
  for (int f = 0; f < 60 * 90 && !GameController::IsGameOver(); f++) engine->RunHeadlessFrame();
  EXPECT_TRUE(GameController::IsGameOver());
  EXPECT_EQ(StoredLevel(), 1);
  auto a = TraceEvents("analytics");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back()["status"], "fail");
}

TEST_F(GameTest, RDuringPlayReloadsTheSameLevelWithoutAFailEvent) {
  Boot(3);
  Input::FeedPointerDown({540, 960});
  Input::FeedPointerUp({540, 960});
  Frames(30);
  ASSERT_TRUE(GameController::IsPlaying());
  int loads = Scene::loadCount();
  Input::FeedKey(Key::R);
  Frames(2);
  EXPECT_EQ(Scene::loadCount(), loads + 1);
  EXPECT_TRUE(GameController::IsStarting());
  EXPECT_EQ(GameController::Level, 3);
  for (auto& e : TraceEvents("analytics")) EXPECT_NE(e["status"], "fail");
}

TEST_F(GameTest, AnAnimalLevelIsWonWithARiderThrownGettingUpAndDying) {
  Boot(15);
  auto& r = PlayWithBot(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].level, 15);
  EXPECT_EQ(r[0].result, "won");
  EXPECT_FALSE(TraceEvents("fall").empty());
  EXPECT_FALSE(TraceEvents("get_up").empty());
  EXPECT_EQ(StoredLevel(), 16);
}

TEST_F(GameTest, TheBotGoesOnThroughTheEndPanelsButtons) {
  Boot();
  auto& r = PlayWithBot(2, 60 * 400);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].level, r[0].result == "won" ? 2 : 1);
  EXPECT_FALSE(TraceEvents("button").empty());
}

// A soldier whose archer was taken by another blade stands where it
// stopped, among the archers: the bot must still shoot it down.
TEST_F(GameTest, TheBotShootsASoldierStrandedAmongTheArchers) {
  Boot();
  Input::FeedPointerDown({540, 960});
  Input::FeedPointerUp({540, 960});
  Frames(2);
  ASSERT_TRUE(GameController::IsPlaying());
  auto& enemies = EnemyManager::Ins()->enemyList;
  const auto& archers = PlayerManager::Ins()->playerList;
  ASSERT_GE(enemies.size(), 2u);
  float right = -1e9f, front = -1e9f, back = 1e9f;
  for (Player* p : archers) {
    Vector3 a = p->node()->position();
    right = std::max(right, a.x);
    front = std::max(front, a.z);
    back = std::min(back, a.z);
  }
  while (enemies.size() > 1) enemies.front()->Dead(Vector3::Zero());
  Enemy* last = enemies.front();
  // Beside the right-hand column, between its rows, with no archer to go for.
  last->GetComponent<NavMeshAgent>()->Warp({right + 0.6f, 0, (front + back) / 2});
  last->GetComponent<NavMeshAgent>()->SetStopped(true);
  last->targetIdx = 1000;
  auto& r = PlayWithBot(1, 60 * 30);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].result, "won");
}

// The novice as a first-time player: half a second after it is armed, one
// straight stroke as long as its archers are many, across the group's way
// through where the group stands, no lead at first, then a lead it learns.
TEST_F(GameTest, TheNoviceDrawsStraightStrokesAndLearnsToLead) {
  Boot(1);
  bot = std::make_unique<Autoplay>(1, Autoplay::Skill::Novice, 3);
  long long playingFrom = -1;
  struct Stroke {
    Vector3 first, last, group;
    size_t archers, points;
  };
  std::vector<Stroke> strokes;
  size_t volleysSeen = 0;
  for (int f = 0; f < 60 * 120 && !bot->done(); f++) {
    bot->BeforeFrame();
    engine->RunHeadlessFrame();
    if (playingFrom < 0 && GameController::IsPlaying()) playingFrom = Time::frameCount();
    auto volleys = TraceEvents("volley");
    if (volleys.size() == volleysSeen) continue;
    volleysSeen = volleys.size();
    const Json& v = volleys.back();
    Vector3 group;
    auto& enemies = EnemyManager::Ins()->enemyList;
    if (enemies.empty()) continue;
    for (Enemy* e : enemies) group += e->node()->position();
    group = group / static_cast<float>(enemies.size());
    if (strokes.empty()) {
      // Armed from the start: the reaction, then a stroke drawn in ten frames.
      EXPECT_GE(Time::frameCount() - playingFrom, 40);
      EXPECT_LE(Time::frameCount() - playingFrom, 50);
    }
    strokes.push_back({{v["first"][0], v["first"][1], v["first"][2]},
                       {v["last"][0], v["last"][1], v["last"][2]},
                       group,
                       v["archers"].get<size_t>(),
                       v["points"].get<size_t>()});
  }
  ASSERT_EQ(bot->results().size(), 1u);
  ASSERT_GE(strokes.size(), 4u);
  float ahead = 0;
  for (size_t i = 0; i < strokes.size(); i++) {
    const Stroke& s = strokes[i];
    Vector3 mid = (s.first + s.last) / 2;
    // The soldiers walk toward -z, give or take their steering: a stroke
    // across them runs along x, left to right.
    // (until they turn in among the archers).
    if (s.group.z > 8) {
      EXPECT_LT(std::fabs(s.first.z - s.last.z), 0.1f * Vector3::Distance(s.first, s.last)) << i;
    }
    EXPECT_LT(s.first.x, s.last.x) << i;
    if (i == 0) {
      // One unit per archer; a hair over makes one more point.
      EXPECT_NEAR(Vector3::Distance(s.first, s.last), static_cast<float>(s.archers), 0.1f);
      EXPECT_GE(s.points, s.archers + 1);
      EXPECT_LE(s.points, s.archers + 2);
      // Where the group stood, give or take the aim's noise (three deviations).
      EXPECT_LT(Vector3::Distance(Vector3(mid.x, 0, mid.z), Vector3(s.group.x, 0, s.group.z)), 2.4f + 0.6f);
    }
    if (i >= 3) ahead += s.group.z - mid.z;
  }
  // Once the first volleys have come down it leads the walking group.
  EXPECT_GT(ahead / static_cast<float>(strokes.size() - 3), 1.0f);
}

// The novice's timing, pinned: its press is seen thirty frames (half a
// second) after its archers are first seen all holding fresh arrows, and
// each level starts with no lead whatever it learned on the last.
TEST_F(GameTest, TheNoviceReactsInHalfASecondAndStartsEachLevelWithoutLead) {
  Boot(1);
  bot = std::make_unique<Autoplay>(2, Autoplay::Skill::Novice, 3);
  std::set<const void*> loosed;  // arrows of earlier strokes
  long long armedAt = -1;
  bool wasHeld = false;
  int load = Scene::loadCount(), levels = 0, timed = 0;
  Vector3 learned;
  for (int f = 0; f < 60 * 240 && !bot->done(); f++) {
    PlayerManager* pm = PlayerManager::Ins();
    bool armed = GameController::IsPlaying() && pm && !pm->playerList.empty();
    if (armed)
      for (Player* p : pm->playerList) armed = armed && p->currArrow && !loosed.count(p->currArrow.get());
    if (!armed) armedAt = -1;
    if (armed && armedAt < 0) armedAt = Time::frameCount();
    const Vector3 leadBefore = bot->lead();
    bot->BeforeFrame();
    if (Scene::loadCount() != load) {
      load = Scene::loadCount();
      levels++;
      learned = leadBefore;
      loosed.clear();
      EXPECT_EQ(bot->lead().Magnitude(), 0.0f) << "level " << levels + 1 << " began with the last one's lead";
    }
    engine->RunHeadlessFrame();
    const bool held = Input::PointerHeld();
    if (held && !wasHeld && GameController::IsPlaying() && armedAt >= 0) {
      // The first stroke of the level waits on the bot's start too; the rest on the archers alone.
      if (!loosed.empty()) {
        EXPECT_EQ(Time::frameCount() - armedAt, 30) << "stroke " << timed;
        timed++;
      }
    }
    // The arrows in hand at the lift are that stroke's.
    if (wasHeld && !held)
      for (Player* p : PlayerManager::Ins()->playerList) loosed.insert(p->currArrow.get());
    wasHeld = held;
  }
  ASSERT_EQ(bot->results().size(), 2u);
  EXPECT_GE(timed, 2);
  EXPECT_GT(learned.Magnitude(), 0.5f) << "level 1 taught no lead, so its reset shows nothing";
}

// A place a hair left of or behind zero is written as 0, never as -0.0:
// outside tools compare the lines as text.
TEST_F(GameTest, UnitLinesNeverWriteMinusZero) {
  Boot(1);
  Frames(3);
  Player* p = PlayerManager::Ins()->playerList.at(0);
  p->node()->SetPosition({-0.003f, 0, -0.004f});
  UnitTrace trace(1);
  Trace::ClearCaptured();
  trace.AfterFrame();
  const std::string text = Trace::captured();
  EXPECT_EQ(text.find("-0.0"), std::string::npos) << text;
  bool found = false;
  for (const Json& l : TraceEvents("unit"))
    if (l["kind"] == "archer" && l["index"] == 0) {
      found = true;
      EXPECT_EQ(l["x"].get<double>(), 0.0);
      EXPECT_FALSE(std::signbit(l["x"].get<double>()));
      EXPECT_FALSE(std::signbit(l["z"].get<double>()));
    }
  EXPECT_TRUE(found) << text;
}

// The unit lines, read back from the trace, against the units themselves,
// through a whole animal level: every living unit once, at its place, in
// a state that fits it; every death once; every arrow in flight.
TEST_F(GameTest, UnitLinesMatchWhereTheUnitsStand) {
  Boot(15);
  bot = std::make_unique<Autoplay>(1);
  UnitTrace trace(3);
  std::vector<const Player*> archers;
  std::set<std::string> living, gone, states;
  int samples = 0;
  for (int f = 0; f < 60 * 120 && !bot->done(); f++) {
    bot->BeforeFrame();
    engine->RunHeadlessFrame();
    if (archers.empty())
      for (const Player* p : PlayerManager::Ins()->playerList) archers.push_back(p);
    Trace::ClearCaptured();
    trace.AfterFrame();
    auto lines = TraceEvents("unit");
    if (Time::frameCount() % 3 != 0) {
      EXPECT_TRUE(lines.empty()) << Time::frameCount();
      continue;
    }
    samples++;
    std::map<std::string, Json> byKey;
    std::vector<Json> arrows;
    for (const Json& l : lines) {
      std::string key = l["kind"].get<std::string>() + "/" + std::to_string(l["index"].get<int>());
      if (l["kind"] == "arrow")
        arrows.push_back(l);
      else
        EXPECT_TRUE(byKey.emplace(key, l).second) << "two lines for " << key;
      states.insert(l["state"].get<std::string>());
    }
    auto expect = [&](const std::string& key, const std::string& side, Vector3 at, const Component* unit) {
      auto it = byKey.find(key);
      ASSERT_NE(it, byKey.end()) << "no line for living " << key << " at frame " << Time::frameCount();
      const Json& l = it->second;
      EXPECT_EQ(l["side"], side) << key;
      EXPECT_NEAR(l["x"].get<double>(), at.x, 0.0051) << key;
      EXPECT_NEAR(l["z"].get<double>(), at.z, 0.0051) << key;
      std::string state = l["state"];
      const auto* rm = unit->GetComponent<RagdollManager>();
      bool loose = rm && rm->state() != RagdollState::Animated;
      if (state == "thrown") {
        EXPECT_TRUE(loose) << key;
      }
      if (state == "advancing" || state == "fighting") {
        EXPECT_FALSE(loose) << key;
      }
      living.insert(key);
      byKey.erase(it);
    };
    const auto& players = PlayerManager::Ins()->playerList;
    for (const Player* p : players) {
      size_t i = static_cast<size_t>(std::find(archers.begin(), archers.end(), p) - archers.begin());
      expect("archer/" + std::to_string(i), "player", p->node()->position(), p);
    }
    for (Enemy* e : EnemyManager::Ins()->enemyList) {
      // A loose body is where its hips are.
      const auto* rm = e->GetComponent<RagdollManager>();
      Vector3 at = e->node()->position();
      if (rm && (rm->state() == RagdollState::Ragdolled || rm->state() == RagdollState::WaitStablePosition))
        at = e->GetComponent<AnimationController>()->GetBone(HumanBone::Hips)->position();
      std::string kind = e->animal ? (e->animal->name() == "Bear" ? "heavy" : "soldier")
                                   : (e->name() == "HeavySoldier" ? "heavy" : "soldier");
      std::string key = kind + "/" + std::to_string(e->prvIdx);
      if (byKey.count(key) && byKey[key]["state"] == "lying") {
        EXPECT_TRUE(e->isRide) << key;
      }
      if (byKey.count(key) && byKey[key]["state"] == "fighting") {
        EXPECT_TRUE(e->engaged() || e->isRide) << key;
      }
      expect(key, "enemy", at, e);
    }
    for (Animal* a : EnemyManager::Ins()->animalList) {
      std::string key = (a->name() == "Bear" ? "bear/" : "horse/") + std::to_string(a->prvIdx);
      if (byKey.count(key)) {
        EXPECT_EQ(byKey[key]["state"], a->engaged() ? "fighting" : "advancing") << key;
      }
      expect(key, "enemy", a->node()->position(), a);
    }
    // What is left is the dead of this sample: each was living before, and
    // is never seen again.
    for (auto& [key, l] : byKey) {
      EXPECT_EQ(l["state"], "dead") << key;
      EXPECT_TRUE(living.erase(key)) << key << " died without having lived";
      EXPECT_TRUE(gone.insert(key).second) << key << " died twice";
    }
    for (const std::string& key : gone) EXPECT_FALSE(living.count(key)) << key << " came back";
    std::vector<Vector3> flying;
    for (Arrow* a : Scene::FindObjectsOfType<Arrow>())
      if (a->isFlying()) flying.push_back(a->node()->position());
    ASSERT_EQ(arrows.size(), flying.size());
    for (size_t i = 0; i < flying.size(); i++) {
      EXPECT_NEAR(arrows[i]["x"].get<double>(), flying[i].x, 0.0051);
      EXPECT_NEAR(arrows[i]["z"].get<double>(), flying[i].z, 0.0051);
      EXPECT_EQ(arrows[i]["state"], "flying");
    }
  }
  ASSERT_EQ(bot->results().size(), 1u);
  EXPECT_GT(samples, 100);
  EXPECT_FALSE(gone.empty());
  for (const char* s : {"advancing", "fighting", "thrown", "lying", "dead", "flying"})
    EXPECT_TRUE(states.count(s)) << "no unit was ever " << s;
}

// Both bots act only through the pointer: the input they fed, replayed
// without them, gives the same trace byte for byte.
TEST(Replay, ARecordedSessionReplaysToTheSameTrace) {
  for (const char* player : {"expert", "novice"}) {
    SCOPED_TRACE(player);
    std::string d1 = MakeTempDir("rec1"), d2 = MakeTempDir("rec2");
    std::string rec = d1 + "/session.json";
    RunResult played = RunVolley(std::string("--headless --autoplay ") + player + " --levels 1 --seed 5 --record " +
                                     rec + " --data-dir " + d1 + " --trace " + d1 + "/trace.jsonl",
                                 false);
    ASSERT_EQ(played.status, 0);
    EXPECT_NE(played.out.find(std::string("player: ") + player), std::string::npos) << played.out;
    EXPECT_NE(played.out.find(std::string(player) + ": 1 levels"), std::string::npos) << played.out;
    if (std::string(player) == "expert") {
      EXPECT_NE(played.out.find("won"), std::string::npos) << played.out;
    }
    std::string trace1;
    ASSERT_TRUE(Files::ReadText(d1 + "/trace.jsonl", trace1));
    EXPECT_NE(trace1.find("\"type\":\"volley\""), std::string::npos);
    // As many frames as the played session had.
    long long frames = 0;
    std::istringstream in(trace1);
    std::string line;
    while (std::getline(in, line)) frames = Json::parse(line)["frame"].get<long long>();
    RunResult replayed = RunVolley("--headless --seed 5 --frames " + std::to_string(frames) + " --input " + rec +
                                       " --data-dir " + d2 + " --trace " + d2 + "/trace.jsonl",
                                   false);
    ASSERT_EQ(replayed.status, 0);
    std::string trace2;
    ASSERT_TRUE(Files::ReadText(d2 + "/trace.jsonl", trace2));
    EXPECT_EQ(trace1.size(), trace2.size());
    EXPECT_TRUE(trace1 == trace2);
  }
}

}  // namespace

}  // namespace volley
