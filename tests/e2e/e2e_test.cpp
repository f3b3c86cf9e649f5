// The whole game through its own input path: the shipped scene, the
// autoplay bot or scripted pointer events, and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "autoplay.h"
#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "shooting/player.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"
#include "units/enemy.h"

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
  Boot(5);
  auto& r = PlayWithBot(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].level, 5);
  EXPECT_EQ(r[0].result, "won");
  EXPECT_FALSE(TraceEvents("fall").empty());
  EXPECT_FALSE(TraceEvents("get_up").empty());
  EXPECT_EQ(StoredLevel(), 6);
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

TEST(Replay, ARecordedSessionReplaysToTheSameTrace) {
  std::string d1 = MakeTempDir("rec1"), d2 = MakeTempDir("rec2");
  std::string rec = d1 + "/session.json";
  RunResult played = RunVolley("--headless --autoplay --levels 1 --seed 5 --record " + rec + " --data-dir " + d1 +
                                   " --trace " + d1 + "/trace.jsonl",
                               false);
  ASSERT_EQ(played.status, 0);
  EXPECT_NE(played.out.find("won"), std::string::npos) << played.out;
  std::string trace1;
  ASSERT_TRUE(Files::ReadText(d1 + "/trace.jsonl", trace1));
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

}  // namespace
