// Animals' attack window, the variant behaviours, and the fights end to end
// through navigation, animation and physics.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/render/renderer.h"
#include "shooting/arrow.h"
#include "units/animal_trigger.h"
#include "units/attack_random.h"
#include "units/idle_random.h"
#include "units_fixture.h"

namespace volley {

namespace {

// One moment of one animation state. The whole part of `normalizedTime` counts finished plays, so
// 1.3 is 30 percent into the second one. `kills` is expected both from CheckAttack and from the
// trigger itself.
struct WindowCase {
  const char* state;
  float normalizedTime;
  bool kills;
};

// An animal standing within reach of an archer, whichever way it faces,
// turns to it and kills it.
class AnimalFacing : public UnitsTest, public ::testing::WithParamInterface<float> {};

// The horse stands 1.4 units away, inside its strike distance of 1.5, and at speed 0 it cannot
// walk closer. At 180 degrees it already faces the archer and at 0 it has its back to it, so there
// the kill depends on the turn.
TEST_P(AnimalFacing, TurnsToAnArcherInReachAndKillsIt) {
  Player* a = Archer({0, 0, 0}, "A");
  Animal* horse =
      Place("units/animal_horse.json", {0, 0, 1.4f}, "H", Quaternion::Euler(0, GetParam(), 0))->GetComponent<Animal>();
  horse->GetComponent<NavMeshAgent>()->speed = 0;
  BuildMesh();
  Play();
  EXPECT_TRUE(FramesUntil([&] { return a->isDead; }, 600)) << "facing " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Facings, AnimalFacing, ::testing::Values(180.0f, 90.0f, 0.0f));

class AnimalWindow : public UnitsTest, public ::testing::WithParamInterface<WindowCase> {};

// The trigger is called by hand with the archer's collider, so the 20 units between the two do not
// matter and only the animation decides. The cases pin the window down to times from 0 up to but
// not including 1 in Left and Right.
TEST_P(AnimalWindow, TheTriggerKillsOnlyInAnAttacksFirstPlayThrough) {
  Player* a = Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 20}, "H");
  Play();
  Frames(1);
  AnimationController* anim = horse->GetComponent<AnimationController>();
  // No frame runs between this and the checks, so the state stays at exactly the time asked for.
  anim->Play(GetParam().state, 0, GetParam().normalizedTime);
  EXPECT_EQ(horse->CheckAttack(), GetParam().kills);
  AnimalTrigger* t = horse->GetComponentInChildren<AnimalTrigger>();
  ASSERT_NE(t, nullptr);
  t->TriggerEnter(*a->bodyCollider());
  EXPECT_EQ(a->isDead, GetParam().kills);
  EXPECT_EQ(TraceEvents("strike").size(), GetParam().kills ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(States, AnimalWindow,
                         ::testing::Values(WindowCase{"Left", 0.0f, true}, WindowCase{"Left", 0.99f, true},
                                           WindowCase{"Left", 1.0f, false}, WindowCase{"Right", 0.5f, true},
                                           WindowCase{"Right", 1.3f, false}, WindowCase{"Run", 0.5f, false},
                                           WindowCase{"Idle", 0.2f, false}));

TEST_F(UnitsTest, ADeadAnimalsTriggerKillsNobody) {
  Player* a = Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 20}, "H");
  Play();
  Frames(1);
  horse->Dead();
  // Left at 0.2 lies inside the window in which a living animal kills, so only its death can
  // explain why the archer survives. It is played after Dead() so that the death does not replace
  // it.
  horse->GetComponent<AnimationController>()->Play("Left", 0, 0.2f);
  horse->GetComponentInChildren<AnimalTrigger>()->TriggerEnter(*a->bodyCollider());
  EXPECT_FALSE(a->isDead);
}

struct AnimalStrikeCase {
  float distance;
  bool strikes;
};

class AnimalStrike : public UnitsTest, public ::testing::WithParamInterface<AnimalStrikeCase> {};

// The limit is strict: at 1.5 the animal keeps running and at 1.49 it stops. With speed 0 the
// distance judged on the first frame is the one it was placed at.
TEST_P(AnimalStrike, StopsToAttackOnlyBelowOneAndAHalf) {
  Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, GetParam().distance}, "H");
  horse->GetComponent<NavMeshAgent>()->speed = 0;
  BuildMesh();
  Play();
  Frames(1);
  EXPECT_EQ(horse->GetComponent<NavMeshAgent>()->isStopped(), GetParam().strikes);
}

INSTANTIATE_TEST_SUITE_P(Edges, AnimalStrike,
                         ::testing::Values(AnimalStrikeCase{1.5f, false}, AnimalStrikeCase{1.49f, true},
                                           AnimalStrikeCase{3, false}));

TEST_F(UnitsTest, AnAnimalThatStoppedToAttackRunsAgainWhenItsArcherIsFarther) {
  Player* a = Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 1.2f}, "H");
  NavMeshAgent* agent = horse->GetComponent<NavMeshAgent>();
  agent->speed = 0;
  BuildMesh();
  Play();
  Frames(1);
  ASSERT_TRUE(agent->isStopped());
  // This takes the archer from 1.2 to 3.2 units away. The animal clears its stop by itself on the
  // next frame, whereas a soldier stays stopped until KillFinish.
  a->node()->SetPosition({0, 0, -2});
  Frames(1);
  EXPECT_FALSE(agent->isStopped());
}

TEST_F(UnitsTest, ADeadAnimalTurnsToTheDeadMaterialAndLeavesItsList) {
  Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 20}, "H");
  Animal* bear = Mount({3, 0, 20}, "B", "units/animal_bear.json");
  Play();
  Frames(1);
  // The bear's material is noted before the horse dies, to show afterwards that the change reached
  // one animal and not the others.
  Material* coat = bear->bodyRenderer()->sharedMaterial();
  horse->Dead();
  EXPECT_EQ(horse->bodyRenderer()->sharedMaterial(), GC()->animalDeadMat);
  EXPECT_EQ(bear->bodyRenderer()->sharedMaterial(), coat);
  EXPECT_NE(coat, GC()->animalDeadMat);
  EXPECT_EQ(Animals(), std::vector<Animal*>{bear});
  EXPECT_FALSE(horse->GetComponent<NavMeshAgent>()->enabled());
  // The animation needs some frames to get to the Dead state; the list, the agent and the material
  // change at once.
  Frames(20);
  EXPECT_TRUE(horse->GetComponent<AnimationController>()->GetCurrentStateInfo(0).IsName("Dead"));
}

// Range 3 gives 0, 1 and 2 only; 1 and 0 (unset) give 0.
template <class B>
void CheckVariants(UnitsTest& t, const char* parameter) {
  (void)t;
  Animal* horse =
      Scene::Instantiate(Content::LoadTemplate("units/animal_horse.json"), {0, 0, 20}, Quaternion::Identity())
          ->GetComponent<Animal>();
  AnimationController* anim = horse->GetComponent<AnimationController>();
  int id = AnimationController::StringToHash(parameter);
  // Ranges 0 and 1 must both give only 0, while 3 must give 0, 1 and 2. The set has to match
  // exactly, so a value that never comes up fails as well as one out of range.
  for (int range : {0, 1, 3}) {
    SCOPED_TRACE(range);
    B b;
    b.Range = range;
    std::set<int> seen;
    // With even draws from three values, the chance that 300 of them miss one is far below one in
    // a billion, so the test does not fail by luck.
    for (int i = 0; i < 300; i++) {
      // 77 lies outside every range tried here, so a call that writes nothing leaves it in `seen`
      // and fails the comparison.
      anim->SetInteger(id, 77);
      b.OnStateEnter(*anim, anim->GetCurrentStateInfo(0), 0);
      seen.insert(anim->GetInteger(id));
    }
    std::set<int> expected;
    for (int v = 0; v < std::max(range, 1); v++) expected.insert(v);
    EXPECT_EQ(seen, expected);
  }
  B b;
  b.Range = 3;
  // Only the flag is set and Dead() is not called, so the result rests on `isDead` alone and the
  // animation is left as it was.
  horse->isDead = true;
  anim->SetInteger(id, 77);
  b.OnStateEnter(*anim, anim->GetCurrentStateInfo(0), 0);
  EXPECT_EQ(anim->GetInteger(id), 77) << "a dead animal keeps its variant";
  // A soldier's controller has no Animal beside it.
  SceneObject* s = Scene::Instantiate(Content::LoadTemplate("units/soldier.json"), {5, 0, 20}, Quaternion::Identity());
  AnimationController* other = s->GetComponent<AnimationController>();
  // The trace still holds earlier log lines, so the count is compared before and after the call.
  size_t logs = TraceEvents("log").size();
  b.OnStateEnter(*other, other->GetCurrentStateInfo(0), 0);
  EXPECT_EQ(TraceEvents("log").size(), logs) << "nothing written to a controller without the parameter";
}

TEST_F(UnitsTest, AttackRandomDrawsWithinRange) { CheckVariants<AttackRandom>(*this, "AttackVal"); }
TEST_F(UnitsTest, IdleRandomDrawsWithinRange) { CheckVariants<IdleRandom>(*this, "Idle"); }

// End to end: the units walk, animate and strike through the physics.
TEST_F(UnitsTest, ASoldierWalksUpAndItsSwordKillsTheLastArcher) {
  Player* a = Archer({0, 0, 0}, "A");
  // It starts beyond the five units at which a soldier picks an archer, so one run covers the
  // straight march, the chase, the stop and the swing.
  Soldier({0.5f, 0, 9}, "S");
  BuildMesh();
  Play();
  ASSERT_TRUE(FramesUntil([&] { return a->isDead; }, 900));
  auto strikes = TraceEvents("strike");
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_EQ(strikes[0]["kind"], "sword");
  // The only archer is dead, which ends the game.
  EXPECT_TRUE(GameController::IsGameOver());
  EXPECT_EQ(TraceEvents("victory").size(), 1u);
}

TEST_F(UnitsTest, AnAnimalsAttackKillsAnArcher) {
  Player* a = Archer({0, 0, 0}, "A");
  // A second archer out of the way keeps the game going after the first one dies.
  Player* b = Archer({-6, 0, -1}, "B");
  Animal* horse = Mount({0, 0, 12}, "H");
  BuildMesh();
  Play();
  bool inAttack = false;
  ASSERT_TRUE(FramesUntil(
      [&] {
        // Noted on each check before the death is looked at, so when the wait ends it tells
        // whether the horse was attacking at the end of the frame that killed.
        inAttack = horse->CheckAttack();
        return a->isDead;
      },
      900));
  EXPECT_TRUE(inAttack);
  auto strikes = TraceEvents("strike");
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_EQ(strikes[0]["kind"], "animal");
  EXPECT_FALSE(b->isDead);
  EXPECT_TRUE(GameController::IsPlaying());
  // A was at index 0 and B at 1. The death removes A from the list, so B moves down to 0.
  EXPECT_EQ(horse->targetIdx, 0) << "picked again after the kill: the one left";
}

TEST_F(UnitsTest, AnArrowKillsTheLastEnemyAndWinsTheLevel) {
  Player* a = Archer({0, 0, 0}, "A");
  Enemy* e = Soldier({0, 0, 10}, "S");
  e->GetComponent<NavMeshAgent>()->speed = 0;
  BuildMesh();
  Play();
  // The archer needs these frames to get an arrow in hand before it can fire.
  Frames(2);
  ASSERT_TRUE(a->currArrow);
  // Aims one unit above the soldier's feet. With speed 0 the soldier is still there when the arrow
  // comes, and as the only enemy its death completes the level.
  a->Fire(e->node()->position() + Vector3(0, 1, 0));
  a->LaunchArrow();
  ASSERT_TRUE(FramesUntil([&] { return e->isDead; }, 300));
  EXPECT_TRUE(GameController::IsCompleted());
}

}  // namespace

}  // namespace volley
