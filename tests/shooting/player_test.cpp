/*
 * Takes an archer through its working cycle: it receives an arrow, turns to a target on Fire,
 * looses the arrow, rearms, and finally dies or wins. The first group calls LaunchArrow and
 * SpawnArrow directly, so each step is checked without waiting for the animation. The second group
 * uses the shipped template, where the fire clip triggers the launch and leaving the fire state
 * triggers the rearming. What an archer will do depends on three things: whether an arrow is in
 * hand, whether it is dead, and the shared game state.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/animation/animation_controller.h"
#include "platform/physics/collider.h"
#include "platform/render/renderer.h"
#include "ragdoll/ragdoll_manager.h"
#include "shooting_fixture.h"

namespace volley {

namespace {

class PlayerTest : public ShootingTest {
 protected:
  void SetUp() override {
    ShootingTest::SetUp();
    LaunchAndPlay();
  }
  // Keeps the height difference, so an archer at ground level faces very slightly up to a target
  // at 0.05.
  static Vector3 Facing(Player* p, Vector3 target) { return (target - p->node()->position()).Normalized(); }
};

TEST_F(PlayerTest, ArrivesArmedWithTheArrowInItsRightHand) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  ASSERT_TRUE(p->currArrow);
  Node* arrow = p->currArrow->node();
  // Being a child of the hand is what makes the arrow follow the arm; the local pose is then the
  // archer's own hand offset.
  EXPECT_EQ(arrow->parent(), p->rightHand->node());
  EXPECT_EQ(arrow->localPosition(), p->handArrowPosition());
  EXPECT_EQ(arrow->localRotation(), Quaternion::Euler(p->handArrowEuler()));
  EXPECT_TRUE(p->currArrow->object()->activeInHierarchy());
  EXPECT_FALSE(p->currArrow->isFlying());
  ASSERT_EQ(Archers().size(), 1u);
  EXPECT_EQ(Archers()[0], p);
}

struct TurnCase {
  const char* name;
  Vector3 target;
  float startYaw = 0;  // degrees the archer faces before the volley
};
// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class Turn : public PlayerTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(Turn, TakesAQuarterSecondAndEndsExactlyOnTheFacing) {
  Player* p = PlaceArcher({1, 0, 2}, "A0");
  p->node()->SetRotation(Quaternion::Euler(0, GetParam().startYaw, 0));
  Quaternion start = p->node()->rotation();
  Vector3 target = GetParam().target;
  // Worked out before Fire, from the archer's position, which the turn is not expected to change.
  Quaternion rot = Quaternion::LookRotation(target - p->node()->position());
  // Angle gives the short way round. In across_the_back_left the archer starts at 170 and the
  // target lies at about -170, so this is about 20 degrees and not 340.
  const float whole = Quaternion::Angle(start, rot);
  p->Fire(target);
  // 0.25 s at 60 frames a second: fifteen steps, the first inside Fire.
  // Every step lies on the short arc and further along it than the last.
  float along = Quaternion::Angle(start, p->node()->rotation());
  for (int f = 1; f <= 15; f++) {
    Frames(1);
    Quaternion now = p->node()->rotation();
    float from = Quaternion::Angle(start, now), to = Quaternion::Angle(now, rot);
    // The two angles add up to the whole only on the short arc; a turn the long way round would
    // make the sum larger.
    ASSERT_NEAR(from + to, whole, 0.1f) << "off the short way after " << f << " frames";
    // After 13 frames, 14 of the 15 steps are done, counting the one inside Fire, so the turn must
    // still be under way. The last two frames are left out because the final step may land in
    // either through rounding of the time.
    if (f <= 13) {
      ASSERT_NE(now, rot) << "already there after " << f << " frames";
      ASSERT_GT(from, along) << "no further along after " << f << " frames";
    }
    along = from;
  }
  EXPECT_EQ(p->node()->rotation(), rot);
  EXPECT_EQ(p->node()->forward(), Facing(p, target));
  // Gives the turn routine one more frame to finish before the running count is read.
  Frames(1);
  EXPECT_EQ(p->runningRoutines(), 0u);
  EXPECT_EQ(p->node()->rotation(), rot);
}

// The last two face across the back, where the two rotations' signs differ.
INSTANTIATE_TEST_SUITE_P(Cases, Turn,
                         ::testing::Values(TurnCase{"ahead_left", {-6, 0.05f, 14}}, TurnCase{"right", {12, 0.05f, 4}},
                                           TurnCase{"behind", {-2, 0.05f, -9}},
                                           TurnCase{"across_the_back_left", {-0.74f, 0.05f, -7.85f}, 170},
                                           TurnCase{"across_the_back_right", {2.74f, 0.05f, -7.85f}, -170}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, ASecondVolleyWhileInHandRetargetsTheSameArrow) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  Arrow* arrow = p->currArrow.get();
  Vector3 first{-5, 0.05f, 12}, second{6, 0.05f, 15};
  p->Fire(first);
  // Five of the fifteen steps are done, so the second order arrives in mid turn.
  Frames(4);
  p->Fire(second);
  EXPECT_EQ(p->currArrow.get(), arrow);
  EXPECT_EQ(arrow->target, second);
  // The second Fire starts its own turn without stopping the first; the later one ends last and so
  // decides the final facing.
  EXPECT_EQ(p->runningRoutines(), 2u);
  Frames(20);
  EXPECT_EQ(p->node()->forward(), Facing(p, second));
  EXPECT_EQ(TraceEvents("fire").size(), 2u);
}

TEST_F(PlayerTest, AVolleyWhileTheArrowFliesIsIgnored) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  Vector3 first{-5, 0.05f, 12};
  p->Fire(first);
  Frames(3);
  Arrow* flying = p->currArrow.get();
  // Called by hand here, in place of the fire clip.
  p->LaunchArrow();
  EXPECT_FALSE(p->currArrow);
  EXPECT_TRUE(flying->isFlying());
  // Without a parent the arrow no longer follows the hand.
  EXPECT_EQ(flying->node()->parent(), nullptr);
  // Longer than the fifteen-step turn, so any change of facing after this would come from the
  // second Fire.
  Frames(20);
  Quaternion facing = p->node()->rotation();
  p->Fire({8, 0.05f, 3});
  p->LaunchArrow();  // nothing in hand: no effect
  EXPECT_EQ(flying->target, first);
  EXPECT_EQ(TraceEvents("fire").size(), 1u);
  EXPECT_EQ(TraceEvents("arrow_launch").size(), 1u);
  Frames(5);
  EXPECT_EQ(p->node()->rotation(), facing);
}

TEST_F(PlayerTest, TheTwentyFirstArrowOutIsNewlyMade) {
  Frames(1);
  ASSERT_EQ(Pool()->idleCount(), static_cast<size_t>(ArrowPool::kPoolSize));
  // Remembers the arrows that were idle at the start, so one made later can be told apart by its
  // address.
  std::set<Arrow*> pooled;
  for (size_t i = 0; i < Pool()->idleCount(); i++) pooled.insert(Pool()->idleAt(i));
  std::vector<Player*> squad;
  // Each archer takes an arrow on arrival, so the first twenty empty the pool and the last has to
  // get a new one.
  for (int i = 0; i < 21; i++) squad.push_back(PlaceArcher({static_cast<float>(i), 0, 0}, "A" + std::to_string(i)));
  for (int i = 0; i < 20; i++) EXPECT_EQ(pooled.count(squad[static_cast<size_t>(i)]->currArrow.get()), 1u) << i;
  Arrow* made = squad[20]->currArrow.get();
  ASSERT_TRUE(made);
  EXPECT_EQ(pooled.count(made), 0u);
  EXPECT_EQ(Pool()->idleCount(), 0u);
  // A newly made arrow must end up in hand and active just like a pooled one.
  EXPECT_EQ(made->node()->parent(), squad[20]->rightHand->node());
  EXPECT_TRUE(made->object()->activeInHierarchy());
}

TEST_F(PlayerTest, DeathTurnsToARagdollAndOnlyTheLastLosesTheLevel) {
  Player* a = PlaceArcher({0, 0, 0}, "A0");
  Player* b = PlaceArcher({2, 0, 0}, "A1");
  Frames(2);
  // Read before the death, to show that the dead colour reaches one archer and not the other that
  // shares its look.
  Color alive = b->bodyRenderer()->drawColor();
  a->Dead();
  EXPECT_TRUE(a->isDead);
  EXPECT_FALSE(a->bodyCollider()->enabled());
  EXPECT_EQ(a->bodyRenderer()->drawColor(), a->deadColor);
  EXPECT_EQ(b->bodyRenderer()->drawColor(), alive);
  // A limp body, not pushed: every part simulated, none thrown.
  const auto& parts = a->GetComponent<RagdollManager>()->parts();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(parts.empty());
  for (const RigidComponent& part : parts) {
    EXPECT_FALSE(part.RigidBody->isKinematic());
    EXPECT_LT(part.RigidBody->velocity().Magnitude(), 1e-4f);
  }
  ASSERT_EQ(Archers().size(), 1u);
  EXPECT_EQ(Archers()[0], b);
  // One archer is still alive, so the level goes on; the second death is what ends it.
  EXPECT_EQ(GameController::State, GameState::PLAYING);
  // The dead ignore the volley.
  a->Fire({0, 0.05f, 10});
  EXPECT_TRUE(TraceEvents("fire").empty());

  b->Dead();
  EXPECT_TRUE(Archers().empty());
  EXPECT_EQ(GameController::State, GameState::GAMEOVER);
  std::vector<Json> deaths = TraceEvents("death");
  ASSERT_EQ(deaths.size(), 2u);
  EXPECT_EQ(deaths[0]["unit"], "A0");
  EXPECT_EQ(deaths[1]["left"], 0);
}

TEST_F(PlayerTest, KilledMidTurnItStillEndsOnItsFacing) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  // A second living archer keeps the game in play when the first dies.
  PlaceArcher({3, 0, 0}, "A1");
  Vector3 target{-8, 0.05f, 6};
  p->Fire(target);
  // Six of the fifteen steps are done when it dies. The turn keeps running after death, and
  // fifteen more frames carry it past the end.
  Frames(5);
  p->Dead();
  Frames(15);
  EXPECT_EQ(p->node()->rotation(), Quaternion::LookRotation(target - p->node()->position()));
  EXPECT_EQ(p->runningRoutines(), 0u);
}

TEST_F(PlayerTest, VictoryHidesTheArrowAndNoneIsTakenAfterwards) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  Arrow* inHand = p->currArrow.get();
  GC()->LevelComplete();
  EXPECT_EQ(GameController::State, GameState::COMPLETE);
  EXPECT_FALSE(inHand->object()->activeSelf());
  size_t idle = Pool()->idleCount();
  // Empties the hand, so that SpawnArrow has nothing but the finished level to hold it back.
  p->currArrow = nullptr;
  p->SpawnArrow();
  EXPECT_FALSE(p->currArrow);
  // An unchanged count shows that no arrow was taken from the pool and then dropped.
  EXPECT_EQ(Pool()->idleCount(), idle);
}

}  // namespace

namespace {

// The shipped archer: its controller's fire clip looses the arrow, and
// leaving the fire state hands it the next one.
class FireCycle : public PlayerTest {
 protected:
  // Loads the shipped template, while PlaceArcher serves the tests that drive the steps by hand.
  Player* Shipped(Vector3 at, const std::string& name) {
    return Place(Content::LoadTemplate("units/archer.json"), at, name)->GetComponent<Player>();
  }
};

TEST_F(FireCycle, TheClipLoosesTheArrowAndTheStateExitRearms) {
  Player* p = Shipped({0, 0, 0}, "A0");
  Frames(2);
  Arrow* first = p->currArrow.get();
  ASSERT_TRUE(first);
  Vector3 target{3, 0.05f, 15};
  p->Fire(target);
  // The frame limit keeps a clip that never looses from hanging the test; the assertion on the
  // count then reports it.
  FramesUntil([&] { return !TraceEvents("arrow_launch").empty(); }, 200);
  std::vector<Json> launches = TraceEvents("arrow_launch");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(JsonVec(launches[0]["target"]), target);
  EXPECT_TRUE(first->isFlying());
  EXPECT_FALSE(p->currArrow);
  // Released from the right hand, about shoulder high.
  EXPECT_GT(JsonVec(launches[0]["from"]).y, 0.8f);
  FramesUntil([&] { return static_cast<bool>(p->currArrow); }, 200);
  ASSERT_TRUE(p->currArrow);
  // The first arrow is out of the hand and may still be in flight, so rearming must supply a
  // different one.
  EXPECT_NE(p->currArrow.get(), first);
  EXPECT_EQ(p->currArrow->node()->parent(), p->rightHand->node());
  FramesUntil([&] { return !TraceEvents("arrow_land").empty(); }, 200);
  EXPECT_EQ(TraceEvents("arrow_land").size(), 1u);
}

// The shipped controller takes up a trigger set again while drawing when
// the fire state ends; the archer also clears it once its arrow is loosed.
// Without the controller's transition, the archer's own clearing must do.
class RetargetedShot : public FireCycle, public ::testing::WithParamInterface<bool> {
 protected:
  // Owns the controller while the player uses it through a raw pointer, so it has to outlive the
  // frames run in the test.
  std::unique_ptr<ControllerAsset> plain_;
  // The shipped archer controller less its fire-to-idle transition on the trigger.
  void UsePlainController(Player* p) {
    // The fire state leaves only when its clip is over, at exit time 1, and no transition out of
    // it reads the Fire trigger. A trigger still set at that point would start a second shot from
    // Idle.
    JsonDoc doc = ParseJson(R"({
      "parameters": [ { "name": "Fire", "type": "trigger" }, { "name": "Victory", "type": "trigger" } ],
      "defaultState": "Idle",
      "states": [
        { "name": "Idle", "clip": "animation/clips/idle.json" },
        { "name": "Fire", "clip": "animation/clips/fire.json", "behaviours": ["FireAnimation"] },
        { "name": "Victory", "clip": "animation/clips/victory.json" } ],
      "transitions": [
        { "anyState": true, "to": "Victory", "duration": 0.2, "conditions": [{ "parameter": "Victory" }] },
        { "from": "Idle", "to": "Fire", "duration": 0.1, "conditions": [{ "parameter": "Fire" }] },
        { "from": "Fire", "to": "Idle", "exitTime": 1, "duration": 0.15 } ] })",
                            "plain_archer.json");
    plain_ = ControllerAsset::Parse(doc);
    p->GetComponent<AnimationController>()->SetController(plain_.get());
  }
};

TEST_P(RetargetedShot, LoosesOneArrowOnly) {
  Player* p = Shipped({0, 0, 0}, "A0");
  if (GetParam()) UsePlainController(p);
  Frames(2);
  p->Fire({-4, 0.05f, 12});
  // Early enough that the arrow is still in hand, so the second Fire changes its target and sets
  // the trigger again in the middle of the draw.
  Frames(10);
  Vector3 second{5, 0.05f, 14};
  p->Fire(second);
  // Four seconds at 60 frames a second, long enough for a leftover trigger to show up as a second
  // launch.
  Frames(240);
  std::vector<Json> launches = TraceEvents("arrow_launch");
  ASSERT_EQ(launches.size(), 1u);
  // The one arrow loosed must go to the later target.
  EXPECT_EQ(JsonVec(launches[0]["target"]), second);
  EXPECT_TRUE(p->currArrow);
}

INSTANTIATE_TEST_SUITE_P(Controllers, RetargetedShot, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Plain" : "Shipped"); });

TEST_F(FireCycle, AfterVictoryTheStateExitTakesNoArrow) {
  Player* p = Shipped({0, 0, 0}, "A0");
  Frames(2);
  p->Fire({0, 0.05f, 12});
  // Waits for the launch, so the level ends while the archer is empty-handed and still in its fire
  // state.
  FramesUntil([&] { return !p->currArrow; }, 200);
  GC()->LevelComplete();
  // Runs on well past the end of the fire clip, where a rearm would normally happen.
  Frames(200);
  EXPECT_FALSE(p->currArrow);
}

}  // namespace

}  // namespace volley
