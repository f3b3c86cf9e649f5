/*
 * Covers how single instances are found, made and replaced across a scene reload, and how the
 * arrow pool hands out and takes back its copies. An instance belonging to the scene dies with it,
 * while one made on demand survives. The pool tests mostly use their own pool, which starts empty
 * whatever the scene's pool holds.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "flow/arrow_pool.h"
#include "flow/game_events.h"
#include "flow/haptics.h"
#include "flow_fixture.h"
#include "platform/core/content.h"
#include "shooting/arrow.h"

namespace volley {

namespace {

using SingletonTest = FlowTest;

TEST_F(SingletonTest, FindsTheScenesComponentAndMakesNoObject) {
  Launch();
  size_t roots = Scene::RootObjects().size();
  Haptics* h = Haptics::Ins();
  EXPECT_EQ(h, Scene::Find("Haptics")->GetComponent<Haptics>());
  EXPECT_EQ(Scene::RootObjects().size(), roots);
}

TEST_F(SingletonTest, MakesOneKeptInstanceWhenTheSceneHasNone) {
  Launch();
  GameEvents* made = GameEvents::Ins();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->object()->name, "GameEvents");
  EXPECT_EQ(GameEvents::Ins(), made);
  PressR();
  EXPECT_EQ(GameEvents::Ins(), made);
  // An equal address alone would not show that the object survived the reload; the Ref is false
  // once its object is destroyed.
  EXPECT_TRUE(Ref<GameEvents>(made));
  EXPECT_EQ(Scene::FindObjectsOfType<GameEvents>().size(), 1u);
}

TEST_F(SingletonTest, ASceneInstanceIsReplacedAfterAReload) {
  Launch();
  Ref<Haptics> before(Haptics::Ins());
  PressR();
  EXPECT_FALSE(before);
  Haptics* after = Haptics::Ins();
  EXPECT_TRUE(Ref<Haptics>(after));
  EXPECT_EQ(after, Scene::Find("Haptics")->GetComponent<Haptics>());
}

TEST_F(SingletonTest, ConcurrentCallersGetTheSameInstance) {
  Launch();
  std::vector<GameEvents*> got(8, nullptr);
  std::vector<std::thread> threads;
  // The test itself has not asked for the instance yet, so the threads may race to make it. Each
  // writes its own slot, and all are joined before the slots are read.
  for (int i = 0; i < 8; i++) threads.emplace_back([&got, i] { got[i] = GameEvents::Ins(); });
  for (auto& t : threads) t.join();
  for (GameEvents* g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(Scene::FindObjectsOfType<GameEvents>().size(), 1u);
}

class PoolTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Launch();
    SceneObject* o = Scene::CreateObject("TestPool");
    pool = o->AddComponent<ArrowPool>();
    // Set by hand because this pool is built in code; the copies are made from it.
    pool->objectPrefab = Content::LoadTemplate("units/arrow.json")->GetComponent<Arrow>();
  }
  size_t Arrows() { return Scene::FindObjectsOfType<Arrow>().size(); }
  ArrowPool* pool = nullptr;
};

TEST_F(PoolTest, TheScenesPoolHoldsTwentyIdleArrowsBeforePlay) {
  ArrowPool* scenePool = Scene::Find("ArrowPool")->GetComponent<ArrowPool>();
  ASSERT_EQ(scenePool->idleCount(), 20u);
  for (size_t i = 0; i < 20; i++) EXPECT_FALSE(scenePool->idleAt(i)->object()->activeSelf());
}

TEST_F(PoolTest, AnEmptyQueueMakesACopyThatJoinsOnReturn) {
  size_t active = Arrows();
  Arrow* a = pool->Get(Vector3(1, 0, 2));
  EXPECT_EQ(Arrows(), active + 1);
  EXPECT_EQ(a->node()->position(), Vector3(1, 0, 2));
  // The new copy goes straight to the caller and counts as idle only once returned.
  EXPECT_EQ(pool->idleCount(), 0u);
  pool->ReturnPool(a);
  EXPECT_FALSE(a->object()->activeSelf());
  EXPECT_EQ(pool->idleCount(), 1u);
  Arrow* b = pool->Get(Vector3(0, 5, 0));
  EXPECT_EQ(b, a);
  EXPECT_TRUE(b->object()->activeSelf());
  EXPECT_EQ(b->node()->position(), Vector3(0, 5, 0));
}

TEST_F(PoolTest, CopiesComeOutInTheOrderTheyWentIn) {
  pool->StartPool(3);
  std::vector<Arrow*> in = {pool->idleAt(0), pool->idleAt(1), pool->idleAt(2)};
  std::vector<Arrow*> out;
  for (int i = 0; i < 3; i++) out.push_back(pool->Get(Vector3::Zero()));
  EXPECT_EQ(out, in);
  // Returned as 2 then 0 so that the order tells: a queue gives 2 first, a stack would give 0.
  pool->ReturnPool(out[2]);
  pool->ReturnPool(out[0]);
  EXPECT_EQ(pool->Get(Vector3::Zero()), out[2]);
  EXPECT_EQ(pool->Get(Vector3::Zero()), out[0]);
}

TEST_F(PoolTest, TheTwentyFirstGetMakesAnotherArrow) {
  pool->StartPool(20);
  // A set drops duplicates, so 21 entries prove that no arrow was handed out twice: twenty from
  // the queue and one made when it ran dry.
  std::set<Arrow*> out;
  for (int i = 0; i < 21; i++) out.insert(pool->Get(Vector3::Zero()));
  EXPECT_EQ(out.size(), 21u);
  EXPECT_EQ(pool->idleCount(), 0u);
}

TEST_F(PoolTest, NonPositiveSizesMakeNothing) {
  pool->StartPool(0);
  pool->StartPool(-3);
  EXPECT_EQ(pool->idleCount(), 0u);
}

}  // namespace

}  // namespace volley
