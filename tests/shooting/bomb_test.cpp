/*
 * Sets off a bomb by hand and checks who dies, how soldiers are thrown and what the blast leaves
 * behind. The fixture starts play and places one bomb; each test adds units, runs a frame, calls
 * Explosion and then reads unit state and the recorded trace events. The trace keeps growing
 * through a test, so counts after a second blast include the first.
 */
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "shooting/bomb.h"
#include "shooting_fixture.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

class BombTest : public ShootingTest {
 protected:
  void SetUp() override {
    ShootingTest::SetUp();
    LaunchAndPlay();
    bomb = Place(Content::LoadTemplate("units/bomb.json"), kAt, "Bomb")->GetComponent<Bomb>();
  }
  // Half a unit above the ground; targets are placed with y set back to 0.
  static constexpr Vector3 kAt{0, 0.5f, 20};
  Bomb* bomb = nullptr;
};

struct BlastCase {
  const char* name;
  const char* unit;  // fixture template
  Vector3 offset;    // from the bomb, on the ground
  bool dies;
};

class Blast : public BombTest, public ::testing::WithParamInterface<BlastCase> {};

// A soldier's body is a capsule of radius 0.3, an animal's a box 0.8 wide and 1.8 long.
TEST_P(Blast, KillsExactlyTheUnitsWhoseBodiesTouchTheSphere) {
  const BlastCase& c = GetParam();
  // Fixes the random sequence so that a throw speed near a limit gives the same result on each
  // run.
  Random::Seed(3);
  SceneObject* unit = Place(Fixture(c.unit), Vector3{kAt.x, 0, kAt.z} + c.offset, "Target");
  Frames(1);
  bomb->Explosion();
  // A target carries either an Enemy or an Animal, and each keeps its own death flag.
  bool dead = unit->GetComponent<Enemy>() ? unit->GetComponent<Enemy>()->isDead : unit->GetComponent<Animal>()->isDead;
  EXPECT_EQ(dead, c.dies);
  std::vector<Json> blasts = TraceEvents("blast_hit");
  ASSERT_EQ(blasts.size(), c.dies ? 1u : 0u);
  if (c.dies && unit->GetComponent<Enemy>()) {
    Vector3 v = JsonVec(blasts[0]["velocity"]);
    // The throw must point from the bomb to the soldier, seen from above. A dot product over 0.99
    // allows about 8 degrees of error.
    Vector3 away = Vector3{c.offset.x, 0, c.offset.z}.Normalized();
    Vector3 flat{v.x, 0, v.z};
    EXPECT_GT(Vector3::Dot(flat.Normalized(), away), 0.99f);
    EXPECT_GE(flat.Magnitude(), 7 * 0.99f);
    EXPECT_LE(flat.Magnitude(), 9.0f + 1e-4f);
    EXPECT_GE(v.y, 2.8f - 1e-4f);
    EXPECT_LE(v.y, 6.3f + 1e-4f);
  }
}

// Distances are to the centre, but the nearest side of the body decides. A soldier at 6.2 reaches
// in to 5.9 and dies; at 6.45 he reaches 6.15 and lives. The animal is 6.6 away both times: end on
// it reaches 6.6 - 0.9 = 5.7, side on only 6.6 - 0.4 = 6.2.
INSTANTIATE_TEST_SUITE_P(Cases, Blast,
                         ::testing::Values(BlastCase{"soldier_close", "soldier.json", {2, 0, 1}, true},
                                           BlastCase{"soldier_just_inside", "soldier.json", {6.2f, 0, 0}, true},
                                           BlastCase{"soldier_just_outside", "soldier.json", {0, 0, -6.45f}, false},
                                           BlastCase{"soldier_far", "soldier.json", {9, 0, 9}, false},
                                           BlastCase{"animal_end_inside", "animal.json", {0, 0, 6.6f}, true},
                                           BlastCase{"animal_side_outside", "animal.json", {-6.6f, 0, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BombTest, GoesOffOnceSeenAndSparesTheArchers) {
  // About 1.4 from the bomb on the ground, far inside the reach that kills soldiers.
  Player* archer = PlaceArcher({1, 0, 19}, "A0");
  Frames(1);
  bomb->Explosion();
  EXPECT_FALSE(bomb->GetComponent<BoxCollider>()->enabled());
  EXPECT_FALSE(bomb->node()->GetChild(0)->object()->activeSelf());
  EXPECT_FALSE(archer->isDead);
  ASSERT_EQ(Archers().size(), 1u);
  int effects = 0;
  for (auto& o : Scene::live().objects())
    if (o->Alive() && o->name == "ExplosionEffect") {
      effects++;
      EXPECT_EQ(o->node()->position(), bomb->node()->position());
      EXPECT_EQ(o->node()->rotation(), Quaternion::Euler(90, 0, 0));
    }
  EXPECT_EQ(effects, 1);
  std::vector<Json> booms = TraceEvents("explosion");
  ASSERT_EQ(booms.size(), 1u);
  EXPECT_EQ(JsonVec(booms[0]["position"]), kAt);
}

TEST_F(BombTest, ASecondBlastFindsDeadAnimalsButNotDeadSoldiers) {
  SceneObject* soldier = Place(Fixture("soldier.json"), {2, 0, 20}, "Soldier");
  SceneObject* animal = Place(Fixture("animal.json"), {-3, 0, 20}, "Animal");
  Frames(1);
  bomb->Explosion();
  // One hit for each unit; the next blast is counted on top of these two.
  ASSERT_EQ(TraceEvents("blast_hit").size(), 2u);
  EXPECT_TRUE(soldier->GetComponent<Enemy>()->isDead);
  EXPECT_TRUE(animal->GetComponent<Animal>()->isDead);
  Frames(1);
  bomb->Explosion();
  std::vector<Json> blasts = TraceEvents("blast_hit");
  // Two hits from the first blast plus one from the second. The soldier's body no longer counts as
  // a target once he is dead, while the animal is reported again.
  ASSERT_EQ(blasts.size(), 3u);
  EXPECT_EQ(blasts[2]["unit"], "Animal");
  EXPECT_EQ(TraceEvents("explosion").size(), 2u);
}

}  // namespace

}  // namespace volley
