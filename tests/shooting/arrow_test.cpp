/*
 * Looses arrows in a running level and follows each until it stops, either back in the pool at its
 * point or fastened to the body it killed. Launch takes the first step itself and the later steps
 * run one per frame, so an arrow may be done before any frame has passed. Results are read twice,
 * from the objects and from the trace, where a hit and a landing are separate events. Most tests
 * use small fixture units; the last group uses the shipped soldier and horse, with the enemy lists
 * and the end of the level.
 */
#include <gtest/gtest.h>

#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "platform/render/line_renderer.h"
#include "shooting/bomb.h"
#include "shooting_fixture.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

class ArrowTest : public ShootingTest {
 protected:
  // The base fixture is set up first, and then the level is brought into play, since the tests
  // need a live scene and an arrow pool.
  void SetUp() override {
    ShootingTest::SetUp();
    LaunchAndPlay();
  }
  // The target must be set before Launch, which measures the distance to it and takes the first
  // step. The arrow returned may already be idle in the pool.
  Arrow* Loose(Vector3 from, Vector3 target) {
    Arrow* a = Pool()->Get(from);
    a->target = target;
    a->Launch();
    return a;
  }
  // Compares addresses, so it tells whether this very arrow is idle, not just whether some arrow
  // is.
  static bool InPool(ArrowPool* pool, Arrow* a) {
    for (size_t i = 0; i < pool->idleCount(); i++)
      if (pool->idleAt(i) == a) return true;
    return false;
  }
  // Objects that are no longer alive can still be in the scene's list, so they are left out of the
  // count.
  static int CountNamed(const std::string& name) {
    int n = 0;
    for (auto& o : Scene::live().objects())
      if (o->Alive() && o->name == name) n++;
    return n;
  }
};

class NearTarget : public ArrowTest, public ::testing::WithParamInterface<float> {};

TEST_P(NearTarget, WithinATenthReturnsOnItsFirstStep) {
  Vector3 from{0, 1, 0};
  // The direction has length 1, since 0.36 + 0.64 = 1, so the parameter is the exact distance to
  // the target. No frame is run: Launch alone must finish the flight.
  Arrow* a = Loose(from, from + Vector3{0.6f, -0.8f, 0} * GetParam());
  EXPECT_FALSE(a->isFlying());
  EXPECT_FALSE(a->object()->activeSelf());
  EXPECT_TRUE(InPool(Pool(), a));
  EXPECT_EQ(TraceEvents("arrow_land").size(), 1u);
}

// Zero covers a target with no direction to it, and 0.099 lies just inside the limit of a tenth.
INSTANTIATE_TEST_SUITE_P(Distances, NearTarget, ::testing::Values(0.0f, 0.05f, 0.099f));

TEST_F(ArrowTest, JustOverATenthTakesAnotherStep) {
  // The target is 0.3 away at the same height, so the step inside Launch must leave the arrow
  // flying.
  Arrow* a = Loose({0, 1, 0}, {0, 1, 0.3f});
  EXPECT_TRUE(a->isFlying());
  EXPECT_TRUE(a->object()->activeSelf());
  FramesUntil([&] { return !a->isFlying(); }, 10);
  EXPECT_FALSE(a->isFlying());
  EXPECT_TRUE(InPool(Pool(), a));
  EXPECT_EQ(TraceEvents("arrow_land").size(), 1u);
}

TEST_F(ArrowTest, ThirtyUnitsOutClimbsAtFortyTwoDegreesAndLandsOnItsPoint) {
  Vector3 from{0, 1.5f, 0}, target{4, 0.05f, 29.7f};
  Arrow* a = Loose(from, target);
  // The distance at launch is the yardstick for the climb during the whole flight.
  float launch = a->distanceToTarget;
  ASSERT_NEAR(launch, Vector3::Distance(from, target), 1e-5f);
  auto* trail = a->GetComponent<TrailRenderer>();
  ASSERT_TRUE(trail);
  EXPECT_TRUE(trail->enabled());

  // Each step is judged from where it began, so the position before the step is kept; for the
  // first step that is the launch point.
  Vector3 before = from;
  float apex = from.y;
  int frames = 0, fullClimbSteps = 0;
  float closedAtFullClimb = 0;
  // The first step ran inside Launch; every later one runs in a frame.
  while (a->isFlying() && frames < 300) {
    Vector3 now = a->node()->position();
    float d = Vector3::Distance(before, target);
    // At 30 units of 30 the formula gives 45 degrees, capped to 42; at 15 units it gives 22.5, and
    // it sinks to zero at the target.
    float expected = std::min(42.0f, 45.0f * d / launch);
    // The angle between the arrow's heading and the straight line to the target, taken from the
    // start of the step, where that heading was chosen.
    float pitch = Vector3::Angle(a->node()->forward(), target - before);
    ASSERT_NEAR(pitch, expected, 0.05f) << "step " << frames << " at " << d << " units";
    // The exact comparison works because std::min hands back the 42 itself when the cap applies.
    if (expected == 42.0f) {
      fullClimbSteps++;
      closedAtFullClimb = launch - d;
    }
    // Above the line of sight, toward the point, never past it.
    EXPECT_GE(a->node()->forward().y, (target - before).Normalized().y - 1e-5f);
    // Strictly nearer after each step, which rules out circling or overshooting the point.
    EXPECT_LT(Vector3::Distance(now, target), d);
    apex = std::max(apex, now.y);
    before = now;
    // The frame comes after the checks, so the step already taken inside Launch is checked as
    // well.
    Frames(1);
    frames++;
  }
  ASSERT_FALSE(a->isFlying());
  // The climb holds until the distance left falls to 42/45 of the launch: two units here.
  float climbSpan = launch * (1 - 42.0f / 45.0f);
  EXPECT_GT(fullClimbSteps, 1);
  EXPECT_LE(closedAtFullClimb, climbSpan);
  // With a span of two units, the last step at full climb must begin after more than 1.5 units
  // have been closed, which catches a climb that eases off too early.
  EXPECT_GT(closedAtFullClimb, climbSpan - 0.5f);
  // The straight line starts at 1.5 and falls all the way, so a height above 5 can come only from
  // the arc.
  EXPECT_GT(apex, 5.0f);
  EXPECT_LT(Vector3::Distance(a->node()->position(), target), 0.1f);
  EXPECT_TRUE(InPool(Pool(), a));
  EXPECT_FALSE(a->object()->activeSelf());
  EXPECT_FALSE(trail->enabled());
  std::vector<Json> lands = TraceEvents("arrow_land");
  ASSERT_EQ(lands.size(), 1u);
  EXPECT_LT(Vector3::Distance(JsonVec(lands[0]["position"]), target), 0.1f);
  // Landing is no hit.
  EXPECT_TRUE(TraceEvents("hit").empty());
  EXPECT_EQ(CountNamed("HitEffect"), 0);
}

TEST_F(ArrowTest, ThroughABombSetsItOffAndStillLands) {
  SceneObject* bomb = Place(Content::LoadTemplate("units/bomb.json"), {0, 0.5f, 12}, "Bomb");
  Frames(1);
  Arrow* a = Loose({0, 1.5f, 0}, {0, 0.05f, 12});
  FramesUntil([&] { return !a->isFlying(); });
  ASSERT_EQ(TraceEvents("explosion").size(), 1u);
  // The spent bomb has its collider off and its first child hidden, though the object itself stays
  // in the scene.
  EXPECT_FALSE(bomb->GetComponent<BoxCollider>()->enabled());
  EXPECT_FALSE(bomb->node()->GetChild(0)->object()->activeSelf());
  EXPECT_EQ(CountNamed("ExplosionEffect"), 1);
  EXPECT_EQ(CountNamed("HitEffect"), 0);
  // The bomb neither stops nor keeps the arrow, which flies on and lands as if nothing were in the
  // way.
  ASSERT_EQ(TraceEvents("arrow_land").size(), 1u);
  EXPECT_TRUE(InPool(Pool(), a));
  // The bomb stays, spent.
  EXPECT_TRUE(bomb->Alive());
}

TEST_F(ArrowTest, ThroughALivingSoldierKillsItAndSticks) {
  // The push is partly random; a fixed seed makes the run repeatable.
  Random::Seed(7);
  SceneObject* soldier = Place(Fixture("soldier.json"), {0, 0, 12}, "Soldier", Quaternion::Euler(0, 180, 0));
  Enemy* e = soldier->GetComponent<Enemy>();
  Frames(1);
  // The point lies 0.3 behind the soldier, so the path leads through the body instead of ending in
  // front of it.
  Arrow* a = Loose({0, 1.5f, 0}, {0, 0.05f, 12.3f});
  FramesUntil([&] { return !a->isFlying(); });
  EXPECT_TRUE(e->isDead);
  std::vector<Json> hits = TraceEvents("hit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["kind"], "enemy");
  Vector3 v = JsonVec(hits[0]["velocity"]);
  // The push upward lies between 0.7 and 3.6 and the push along the ground is at most 9, with a
  // little room for rounding.
  EXPECT_GE(v.y, 0.7f - 1e-4f);
  EXPECT_LE(v.y, 3.6f + 1e-4f);
  float across = std::sqrt(v.x * v.x + v.z * v.z);
  EXPECT_GE(across, 0.0f);
  EXPECT_LE(across, 9.0f + 1e-4f);
  // Pushed on, away from where the arrow came in.
  EXPECT_GT(v.z, 0);
  // The arrow hangs from the soldier's second child, so it moves with that part of the body.
  EXPECT_EQ(a->node()->parent(), soldier->node()->GetChild(1));
  EXPECT_TRUE(a->object()->activeSelf());
  // A stuck arrow must stay out of the pool, or the next shot could take it out of the body.
  EXPECT_FALSE(InPool(Pool(), a));
  EXPECT_FALSE(a->GetComponent<TrailRenderer>()->enabled());
  EXPECT_EQ(CountNamed("HitEffect"), 1);
  EXPECT_TRUE(TraceEvents("arrow_land").empty());
  // Stuck arrows hit nothing more.
  Frames(30);
  EXPECT_EQ(TraceEvents("hit").size(), 1u);
}

// Both arrows follow the same path. Whichever arrives first kills, and the other must go on to
// land without a second hit or effect.
TEST_F(ArrowTest, TheSecondOfTwoArrowsPassesThroughTheDead) {
  SceneObject* soldier = Place(Fixture("soldier.json"), {0, 0, 12}, "Soldier");
  Frames(1);
  Arrow* first = Loose({0, 1.5f, 0}, {0, 0.05f, 12.3f});
  Arrow* second = Loose({0, 1.5f, 0}, {0, 0.05f, 12.3f});
  FramesUntil([&] { return !first->isFlying() && !second->isFlying(); });
  EXPECT_TRUE(soldier->GetComponent<Enemy>()->isDead);
  ASSERT_EQ(TraceEvents("hit").size(), 1u);
  EXPECT_EQ(CountNamed("HitEffect"), 1);
  // Each comparison adds 0 or 1. The sum leaves open which of the two arrows stuck, since the test
  // does not depend on it.
  int stuck = (first->node()->parent() != nullptr) + (second->node()->parent() != nullptr);
  EXPECT_EQ(stuck, 1);
  EXPECT_EQ(TraceEvents("arrow_land").size(), 1u);
}

// Counts the trigger entries its object hears.
class EntryCounter : public Component {
  VOLLEY_COMPONENT(EntryCounter)
 public:
  int entries = 0;
  void TriggerEnter(Collider&) override { entries++; }
};
VOLLEY_REGISTER(EntryCounter) {}

// A soldier's death switches its body collider off, so arrows never meet
// dead soldiers; here it is switched back on, so the arrow's own check on
// the dead must hold. An animal keeps its collider: the check is all there is.
struct DeadCase {
  const char* name;
  const char* fixture;
  // Where the arrow is sent, chosen for each unit so that its path meets the body.
  Vector3 aim;
};
void PrintTo(const DeadCase& c, std::ostream* os) { *os << c.name; }
class ThroughTheDead : public ArrowTest, public ::testing::WithParamInterface<DeadCase> {};

TEST_P(ThroughTheDead, AnArrowMeetsTheBodyAndHitsNothing) {
  SceneObject* unit = Place(Fixture(GetParam().fixture), {0, 0, 12}, "Unit");
  Frames(1);
  if (Enemy* e = unit->GetComponent<Enemy>()) {
    e->Dead(Vector3());
    // Confirms that death did switch the collider off before the test undoes it.
    ASSERT_FALSE(e->bodyCollider()->enabled());
    e->bodyCollider()->SetEnabled(true);
  } else {
    unit->GetComponent<Animal>()->Dead();
  }
  auto* heard = unit->AddComponent<EntryCounter>();
  // Killing the unit above may already have logged a death, so the count is compared with this one
  // and not with zero.
  size_t deaths = TraceEvents("death").size();
  Arrow* a = Loose({0, 1.5f, 0}, GetParam().aim);
  FramesUntil([&] { return !a->isFlying(); });
  // Without an entry the test would prove nothing: an arrow that missed the body would pass the
  // checks below as well.
  EXPECT_GT(heard->entries, 0) << "the arrow never met the body";
  EXPECT_TRUE(TraceEvents("hit").empty());
  EXPECT_EQ(TraceEvents("death").size(), deaths);
  EXPECT_EQ(CountNamed("HitEffect"), 0);
  EXPECT_EQ(TraceEvents("arrow_land").size(), 1u);
  // No parent means that the arrow did not stick to the dead unit.
  EXPECT_EQ(a->node()->parent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Units, ThroughTheDead,
                         ::testing::Values(DeadCase{"Soldier", "soldier.json", {0, 0.05f, 12.3f}},
                                           DeadCase{"Animal", "animal.json", {0, 0.05f, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArrowTest, ThroughALivingAnimalKillsItAndSticks) {
  SceneObject* animal = Place(Fixture("animal.json"), {0, 0, 12}, "Animal");
  Frames(1);
  Arrow* a = Loose({0, 1.5f, 0}, {0, 0.05f, 12});
  FramesUntil([&] { return !a->isFlying(); });
  EXPECT_TRUE(animal->GetComponent<Animal>()->isDead);
  std::vector<Json> hits = TraceEvents("hit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["kind"], "animal");
  // As with the soldier, the arrow is fastened to the second child of the unit.
  EXPECT_EQ(a->node()->parent(), animal->node()->GetChild(1));
  EXPECT_EQ(CountNamed("HitEffect"), 1);
}

TEST_F(ArrowTest, AnArrowInTheHandHitsNothing) {
  SceneObject* soldier = Place(Fixture("soldier.json"), {0, 0, 3}, "Soldier");
  // The archer stands 0.4 from the soldier, close enough for the arrow in hand to matter.
  Player* p = PlaceArcher({0, 0, 2.6f}, "A0");
  // Without an arrow in the hand the rest would pass for the wrong reason.
  ASSERT_TRUE(p->currArrow);
  Frames(10);
  EXPECT_FALSE(soldier->GetComponent<Enemy>()->isDead);
  EXPECT_TRUE(TraceEvents("hit").empty());
}

}  // namespace

namespace {

// The shipped soldier and horse: their own death handlers, ragdolls and riders.
class ShippedTargets : public ArrowTest {};

TEST_F(ShippedTargets, AnArrowKillsTheLastSoldierAndWinsTheLevel) {
  SceneObject* soldier =
      Place(Content::LoadTemplate("units/soldier.json"), {0, 0, 12}, "Soldier", Quaternion::Euler(0, 180, 0));
  PlaceArcher({0, 0, 0}, "A0");
  Frames(1);
  // The soldier must be the only enemy listed, so that its death empties the list and ends the
  // level.
  ASSERT_EQ(EnemyManager::Ins()->enemyList.size(), 1u);
  Arrow* a = Loose({0, 1.5f, 0}, {0, 0.05f, 12.3f});
  FramesUntil([&] { return !a->isFlying(); });
  EXPECT_TRUE(soldier->GetComponent<Enemy>()->isDead);
  EXPECT_TRUE(EnemyManager::Ins()->enemyList.empty());
  EXPECT_EQ(GameController::State, GameState::COMPLETE);
  std::vector<Json> deaths = TraceEvents("death");
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0]["side"], "enemy");
  // The push logged with the hit must reach the soldier's death unchanged.
  EXPECT_EQ(JsonVec(deaths[0]["velocity"]), JsonVec(TraceEvents("hit")[0]["velocity"]));
  EXPECT_EQ(a->node()->parent(), soldier->node()->GetChild(1));
}

TEST_F(ShippedTargets, ABlastTakesTheHorseAndItsRider) {
  SceneObject* horse =
      Place(Content::LoadTemplate("units/animal_horse.json"), {0, 0, 22}, "Horse", Quaternion::Euler(0, 180, 0));
  SceneObject* bomb = Place(Content::LoadTemplate("units/bomb.json"), {1.5f, 0.5f, 20}, "Bomb");
  PlaceArcher({0, 0, 0}, "A0");
  Frames(1);
  // The rider is a separate enemy inside the horse's own tree, so it is looked up through the
  // children.
  Enemy* rider = horse->GetComponentInChildren<Enemy>();
  ASSERT_TRUE(rider);
  // The bomb is set off directly, with no arrow. It lies about 2.5 units from the horse, 1.5 to
  // the side and 2 in front.
  bomb->GetComponent<Bomb>()->Explosion();
  Frames(1);
  EXPECT_TRUE(horse->GetComponent<Animal>()->isDead);
  EXPECT_TRUE(rider->isDead);
  // Horse and rider are kept in separate lists, and both must be empty after the blast.
  EXPECT_TRUE(EnemyManager::Ins()->enemyList.empty());
  EXPECT_TRUE(EnemyManager::Ins()->animalList.empty());
  EXPECT_EQ(GameController::State, GameState::COMPLETE);
}

}  // namespace

}  // namespace volley
