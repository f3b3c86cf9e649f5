// The soldier's march, its choice of archer, the strike distance, riders and deaths.
#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "units_fixture.h"

namespace volley {

namespace {

class EnemyTest : public UnitsTest {
 protected:
  // A soldier that stays where it is put, so one frame shows its decision.
  Enemy* StillSoldier(Vector3 at, const std::string& name) {
    Enemy* e = Soldier(at, name);
    e->GetComponent<NavMeshAgent>()->speed = 0;
    return e;
  }
  static NavMeshAgent* Agent(Component* c) { return c->GetComponent<NavMeshAgent>(); }
  static bool Near(Vector3 a, Vector3 b) { return Vector3::Distance(a, b) < 0.05f; }
};

struct ZoneCase {
  float z;
  bool engages;
};

class EnemyZone : public EnemyTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(EnemyZone, MarchesStraightUntilInsideFiveUnits) {
  Archer({3, 0, 0}, "A");
  Enemy* e = StillSoldier({0, 0, GetParam().z}, "S");
  BuildMesh();
  Play();
  Frames(1);
  EXPECT_EQ(e->engaged(), GetParam().engages);
  Vector3 dest = Agent(e)->destination();
  if (GetParam().engages) {
    EXPECT_EQ(e->targetIdx, 0);
    EXPECT_TRUE(Near(dest, {3, 0, 0})) << dest.x << " " << dest.z;
  } else {
    // Until it engages, the goal is four units further along -z from where it stands, so z 12
    // gives 8. The archer's x plays no part.
    EXPECT_TRUE(Near(dest, {0, 0, GetParam().z - 4})) << dest.x << " " << dest.z;
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, EnemyZone,
                         ::testing::Values(ZoneCase{5.0f, false}, ZoneCase{4.99f, true}, ZoneCase{-5.0f, false},
                                           ZoneCase{-4.99f, true}, ZoneCase{12, false}));

// Placed facing the archers, it marches off that way from its first step:
// it never swings round to face away and back.
TEST_F(EnemyTest, MarchesOffFacingTheWayItWasPlaced) {
  Archer({0, 0, 0}, "A");
  Enemy* e = Soldier({0, 0, 15}, "S");
  ASSERT_LT(e->node()->forward().z, -0.99f);
  BuildMesh();
  Play();
  for (int i = 1; i <= 40; i++) {
    Frames(1);
    // Below -0.99 means within about 8 degrees of straight ahead. Checking after each frame
    // catches a short swing that has ended by frame 40.
    ASSERT_LT(e->node()->forward().z, -0.99f) << "frame " << i << ": facing " << ToString(e->node()->forward());
  }
  // Shows that the soldier was really walking; one standing still would pass the loop as well.
  EXPECT_GT(Agent(e)->velocity().Magnitude(), 1.0f);
}

TEST_F(EnemyTest, OnceEngagedNeverMarchesStraightAgain) {
  Archer({2, 0, 0}, "A");
  Enemy* e = StillSoldier({0, 0, 4.99f}, "S");
  BuildMesh();
  Play();
  Frames(1);
  ASSERT_TRUE(e->engaged());
  // Puts it back outside the zone, where a soldier not yet engaged would head for z 5 instead of
  // the archer.
  Agent(e)->Warp({0, 0, 9});
  Frames(2);
  EXPECT_TRUE(Near(Agent(e)->destination(), {2, 0, 0}));
}

struct StrikeCase {
  float distance;
  bool strikes;
};

class EnemyStrike : public EnemyTest, public ::testing::WithParamInterface<StrikeCase> {};

// One unit exactly is too far and 0.99 is near enough. This is shorter than an animal's reach of
// 1.5, so at 1.5 the soldier keeps coming.
TEST_P(EnemyStrike, StopsAndSwingsOnlyBelowOneUnit) {
  Archer({0, 0, 0}, "A");
  Enemy* e = StillSoldier({0, 0, GetParam().distance}, "S");
  BuildMesh();
  Play();
  Frames(1);
  EXPECT_EQ(Agent(e)->isStopped(), GetParam().strikes);
  AnimationController* anim = e->GetComponent<AnimationController>();
  // The agent's stop shows after the first frame, but the animation needs one more to enter
  // Attack.
  Frames(1);
  EXPECT_EQ(anim->GetCurrentStateInfo(0).IsName("Attack"), GetParam().strikes);
}

INSTANTIATE_TEST_SUITE_P(Edges, EnemyStrike,
                         ::testing::Values(StrikeCase{1.0f, false}, StrikeCase{0.99f, true}, StrikeCase{1.5f, false},
                                           StrikeCase{0.5f, true}));

// A soldier that comes to stand within reach without running up (a rider
// getting up next to an archer) turns to the archer before its blade can land.
class EnemyFacing : public EnemyTest, public ::testing::WithParamInterface<float> {};

// At 0.9 units the archer is already within reach, and speed 0 rules out an approach, so only
// turning on the spot can bring the blade round. At 180 degrees it faces the archer from the start
// and at 0 it looks away.
TEST_P(EnemyFacing, TurnsToAnArcherInReachAndKillsIt) {
  Player* a = Archer({0, 0, 0}, "A");
  Enemy* e = Place("units/soldier.json", {0, 0, 0.9f}, "S", Quaternion::Euler(0, GetParam(), 0))->GetComponent<Enemy>();
  Agent(e)->speed = 0;
  BuildMesh();
  Play();
  EXPECT_TRUE(FramesUntil([&] { return a->isDead; }, 600)) << "facing " << GetParam();
  Vector3 f = e->node()->forward();
  // Below -0.5 means within 60 degrees of the archer's direction.
  EXPECT_LT(f.z, -0.5f) << "turned toward the archer";
}

INSTANTIATE_TEST_SUITE_P(Facings, EnemyFacing, ::testing::Values(180.0f, 90.0f, -90.0f, 0.0f, 30.0f));

// Moving the archer from 0.9 to 3.9 units away does not set the soldier going again. KillFinish
// does: it clears the stop and sets the index to -1, so that a new archer is chosen.
TEST_F(EnemyTest, StaysStoppedAfterTheStrikeUntilKillFinish) {
  Player* a = Archer({0, 0, 0}, "A");
  Enemy* e = StillSoldier({0, 0, 0.9f}, "S");
  BuildMesh();
  Play();
  Frames(1);
  ASSERT_TRUE(Agent(e)->isStopped());
  a->node()->SetPosition({0, 0, -3});
  Frames(2);
  EXPECT_TRUE(Agent(e)->isStopped()) << "the chase leaves the flag alone";
  e->KillFinish();
  EXPECT_FALSE(Agent(e)->isStopped());
  EXPECT_EQ(e->targetIdx, -1);
}

// Two archers at the same distance: the earlier one in the list wins, whichever stands where.
TEST_F(EnemyTest, TiesGoToTheLowerIndex) {
  // The second round swaps the two sides, so a choice by position instead of list order would fail
  // in one of them.
  for (float first : {-1.0f, 1.0f}) {
    SCOPED_TRACE(first);
    Scene::Load(0);
    // The field scene has no managers: the ones made on demand outlive the reload.
    Archers().clear();
    // Without clearing, the lists would still hold units of the scene just unloaded, and the
    // indexes checked below would be off.
    Enemies().clear();
    Enemy* e = StillSoldier({0, 0, 3}, "S");
    BuildMesh();
    // A frame before play lets the soldier come to rest on the mesh, so that the position read
    // next is the one it chooses from.
    Frames(1);
    // The archers stand exactly as far from where the soldier really stands.
    Vector3 at = e->node()->position();
    // First and Second are both about 3.16 units from the soldier, one to each side and three in
    // front, and Far is six away.
    Archer({at.x + first, 0, at.z - 3}, "First");
    Archer({at.x - first, 0, at.z - 3}, "Second");
    Archer({at.x, 0, at.z - 6}, "Far");
    ASSERT_EQ(Archers().size(), 3u);
    ASSERT_EQ(Archers()[0]->name(), "First");
    Play();
    Frames(1);
    ASSERT_TRUE(e->engaged());
    EXPECT_EQ(e->targetIdx, 0);
  }
}

// A soldier holds an index into the archer list, not an archer. When A0 dies the list becomes A1,
// A2: index 1 now means A2, so Mid changes archer without choosing again, and index 2 points past
// the end, so Right keeps its old goal.
TEST_F(EnemyTest, ClosesUpWhenAnArcherDies) {
  Player* a0 = Archer({-3, 0, 0}, "A0");
  Archer({0, 0, 0}, "A1");
  Player* a2 = Archer({3, 0, 0}, "A2");
  Enemy* mid = StillSoldier({0, 0, 4}, "Mid");
  Enemy* right = StillSoldier({3, 0, 4}, "Right");
  BuildMesh();
  Play();
  Frames(1);
  ASSERT_EQ(mid->targetIdx, 1);
  ASSERT_EQ(right->targetIdx, 2);
  Vector3 rightDest = Agent(right)->destination();
  a0->Dead();
  Frames(1);
  EXPECT_EQ(mid->targetIdx, 1) << "index kept, archer changed";
  EXPECT_TRUE(Near(Agent(mid)->destination(), a2->node()->position()));
  EXPECT_EQ(right->targetIdx, 2) << "beyond the list: no new choice";
  EXPECT_TRUE(Near(Agent(right)->destination(), rightDest)) << "and no new steering";
  // The reset to -1 makes Right choose again on the next frame, and its nearest archer A2 is now
  // at index 1.
  right->KillFinish();
  Frames(1);
  EXPECT_EQ(right->targetIdx, 1);
}

// Two archers fall: an index past the roster now names no one, not the
// archer whose pointer the shrunken list still holds beyond its end.
TEST_F(EnemyTest, AnIndexPastAShrunkenRosterChasesNoOne) {
  Player* a0 = Archer({-3, 0, 0}, "A0");
  Player* a1 = Archer({0, 0, 0}, "A1");
  Player* a2 = Archer({3, 0, 0}, "A2");
  Enemy* mid = StillSoldier({0, 0, 4}, "Mid");
  BuildMesh();
  Play();
  Frames(1);
  ASSERT_EQ(mid->targetIdx, 1);
  const Vector3 midDest = Agent(mid)->destination();
  a0->Dead();
  a1->Dead();
  ASSERT_EQ(Archers(), std::vector<Player*>{a2});
  Frames(1);
  EXPECT_EQ(mid->targetIdx, 1);
  EXPECT_TRUE(Near(Agent(mid)->destination(), midDest)) << "steered toward " << ToString(Agent(mid)->destination());
  EXPECT_FALSE(Near(Agent(mid)->destination(), a2->node()->position()));
}

// The other side's cheer is the same sound at full volume, pitched lower:
// 0.8 of the archers', within the sound's own jitter (0.14).
TEST_F(EnemyTest, TheEnemysCheerIsTheArchersPitchedLowerAtTheSameVolume) {
  Player* a = Archer({0, 0, 0}, "A");
  Enemy* e = StillSoldier({0, 0, 4}, "S");
  BuildMesh();
  Play();
  Frames(1);
  struct Cheer {
    const char* who;
    float pitch;
  };
  for (const Cheer c : {Cheer{"enemy", 0.8f}, Cheer{"archer", 1.0f}}) {
    for (int i = 0; i < 4; i++) {
      Trace::ClearCaptured();
      if (c.pitch < 1)
        e->Victory();
      else
        a->Victory();
      Frames(20);
      std::vector<Json> cheers;
      for (const Json& s : TraceEvents("sound"))
        if (s.value("name", "") == "cheer") cheers.push_back(s);
      ASSERT_EQ(cheers.size(), 1u) << c.who;
      const Vector3 at = (c.pitch < 1 ? static_cast<Character*>(e) : a)->node()->position();
      EXPECT_NEAR(cheers[0]["volume"].get<float>(), 0.26f * Audio::GainAt(at), 1e-3f) << c.who;
      EXPECT_GE(cheers[0]["pitch"].get<float>(), c.pitch * 0.86f - 1e-3f) << c.who;
      EXPECT_LE(cheers[0]["pitch"].get<float>(), c.pitch * 1.14f + 1e-3f) << c.who;
    }
  }
}

TEST_F(EnemyTest, AThrownRiderLivesOnAndKeepsTheLevelGoing) {
  Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 20}, "H");
  // Kept as a plain pointer because the horse lets go of its rider when it dies.
  Enemy* rider = horse->rider.get();
  ASSERT_NE(rider, nullptr);
  ASSERT_TRUE(rider->isRide);
  BuildMesh();
  Play();
  Frames(2);
  // Read before the horse dies, since the throw is checked against the facing the rider had in the
  // saddle.
  Vector3 facing = rider->node()->forward().Normalized();
  horse->Dead();
  EXPECT_FALSE(horse->rider);
  EXPECT_EQ(rider->node()->parent(), nullptr);
  EXPECT_FALSE(rider->isDead);
  // It still counts as riding until it has got up, which is what the wait further down looks for.
  EXPECT_TRUE(rider->isRide);
  EXPECT_EQ(Enemies(), std::vector<Enemy*>{rider});
  EXPECT_TRUE(Animals().empty());
  EXPECT_TRUE(GameController::IsPlaying());
  auto falls = TraceEvents("fall");
  ASSERT_EQ(falls.size(), 1u);
  // Thrown along the horizontal part of its facing at 2..3 times its length, upward 0.2..1.2.
  Json j = falls[0]["velocity"];
  Vector3 v{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  Vector3 flat{facing.x, 0, facing.z};
  // Divides the horizontal speed by the length of the horizontal facing, which is below 1 when the
  // rider leans. With a facing of 0.9 and a speed of 2.25 the factor is 2.5.
  float s = Vector3(v.x, 0, v.z).Magnitude() / flat.Magnitude();
  EXPECT_GE(s, 2.0f - 1e-3f);
  EXPECT_LE(s, 3.0f + 1e-3f);
  EXPECT_GT(Vector3::Dot(Vector3(v.x, 0, v.z).Normalized(), flat.Normalized()), 0.9999f);
  EXPECT_GE(v.y, 0.2f - 1e-3f);
  EXPECT_LE(v.y, 1.2f + 1e-3f);
  // It lies, gets up and walks on.
  EXPECT_TRUE(FramesUntil([&] { return !rider->isRide; }, 900));
  EXPECT_EQ(TraceEvents("get_up").size(), 1u);
  EXPECT_TRUE(rider->GetComponent<NavMeshAgent>()->enabled());
  // The horse is already dead, so this death empties both lists and completes the level.
  rider->Dead({0, 0, 1});
  EXPECT_TRUE(GameController::IsCompleted());
}

// The reverse of the thrown rider: here the rider dies first and the horse goes on without it.
// Soldiers and animals both count as enemies left, so the level is completed only once the horse
// is dead too.
TEST_F(EnemyTest, KillingARiderLeavesItsMountRunning) {
  Archer({0, 0, 0}, "A");
  Animal* horse = Mount({0, 0, 20}, "H");
  Enemy* rider = horse->rider.get();
  BuildMesh();
  Play();
  Frames(2);
  rider->Dead({0, 0, 2});
  EXPECT_EQ(rider->node()->parent(), nullptr);
  EXPECT_FALSE(horse->isDead);
  EXPECT_TRUE(GameController::IsPlaying()) << "the animal still lives";
  Frames(3);
  horse->Dead();
  EXPECT_TRUE(TraceEvents("fall").empty()) << "a dead rider is not thrown";
  EXPECT_TRUE(GameController::IsCompleted());
}

TEST_F(EnemyTest, DeathLeavesTheListAndWinsWhenNothingIsLeft) {
  Archer({0, 0, 0}, "A");
  Enemy* a = StillSoldier({0, 0, 20}, "S1");
  Enemy* b = StillSoldier({2, 0, 20}, "S2");
  BuildMesh();
  Play();
  Frames(1);
  a->Dead({0, 1, 3});
  EXPECT_TRUE(a->isDead);
  EXPECT_FALSE(a->bodyCollider()->enabled());
  EXPECT_FALSE(Agent(a)->enabled());
  EXPECT_EQ(Enemies(), std::vector<Enemy*>{b});
  EXPECT_TRUE(GameController::IsPlaying());
  // A zero vector has no direction, yet the death must still count and complete the level.
  b->Dead({0, 0, 0});
  EXPECT_TRUE(GameController::IsCompleted());
}

}  // namespace

}  // namespace volley
