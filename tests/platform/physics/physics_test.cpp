#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics_fixture.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"

namespace volley {

VOLLEY_REGISTER(TriggerProbe) {}

namespace {

// ---- simulated bodies ----

enum class Shape { Box, Sphere, LyingCapsule };
struct RestCase {
  const char* name;
  Shape shape;
  bool meshGround;
  float restHeight;  // centre above the ground when at rest
};

class RestTest : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestTest, BodyComesToRestOnTheGround) {
  const RestCase& c = GetParam();
  if (c.meshGround) {
    SceneObject* g = Object("Ground", {0, 0, 0});
    g->node()->SetLocalScale({4, 1, 4});
    g->AddComponent<MeshCollider>()->SetPrimitive("plane");
  } else {
    Ground();
  }
  SceneObject* o = Object("Falling", {0.3f, 2, -0.2f});
  o->node()->SetRotation(Quaternion::Euler(0, 30, 0));
  switch (c.shape) {
    case Shape::Box:
      Box(o, {1, 1, 1});
      break;
    case Shape::Sphere:
      Sphere(o, 0.5f);
      break;
    case Shape::LyingCapsule: {
      auto* cap = o->AddComponent<CapsuleCollider>();
      cap->SetRadius(0.5f);
      cap->SetHeight(2);
      cap->SetDirection(0);
      break;
    }
  }
  RigidBody* b = Body(o, false);
  float lowest = 10;
  for (int i = 0; i < 150; i++) {
    Step();
    lowest = std::min(lowest, o->node()->position().y);
  }
  EXPECT_NEAR(o->node()->position().y, c.restHeight, 0.03f);
  // A 5 m/s landing sinks in a little for a step, never through.
  EXPECT_GT(lowest, c.restHeight - 0.15f) << "sank into the ground on the way";
  EXPECT_LT(b->velocity().Magnitude(), 0.05f);
  EXPECT_LT(b->angularVelocity().Magnitude(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RestTest,
                         ::testing::Values(RestCase{"BoxOnBox", Shape::Box, false, 0.5f},
                                           RestCase{"SphereOnBox", Shape::Sphere, false, 0.5f},
                                           RestCase{"CapsuleOnBox", Shape::LyingCapsule, false, 0.5f},
                                           RestCase{"BoxOnMeshPlane", Shape::Box, true, 0.5f},
                                           RestCase{"SphereOnMeshPlane", Shape::Sphere, true, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, FreeFallFollowsGravityAndVelocityCanBeSet) {
  SceneObject* o = Object("Ball", {0, 10, 0});
  Sphere(o, 0.5f);
  RigidBody* b = Body(o, false);
  b->SetVelocity({2, 0, 0});
  const int n = 25;
  Step(n);
  const float dt = Time::kFixedStep, g = 9.81f;
  // Velocity first, then position, in substeps of h.
  const float h = dt / PhysicsServer::kSubsteps;
  const int m = n * PhysicsServer::kSubsteps;
  EXPECT_NEAR(o->node()->position().y, 10 - g * h * h * m * (m + 1) / 2, 1e-3f);
  EXPECT_NEAR(o->node()->position().x, 2 * dt * n, 1e-3f);
  EXPECT_NEAR(b->velocity().y, -g * dt * n, 1e-3f);
}

TEST_F(PhysicsTest, SimulatedChildWritesItsWorldPoseUnderAMovingParent) {
  SceneObject* root = Object("Unit", {0, 0, 0});
  SceneObject* mid = Object("Mid", {0, 1, 0}, root);
  SceneObject* bone = Object("Bone", {0, 6, 0}, mid);
  Sphere(bone, 0.2f);
  RigidBody* b = Body(bone, false);
  Step();  // joins the world where it stands
  const int n = 30;
  for (int i = 0; i < n; i++) {
    root->node()->SetPosition({0.1f * static_cast<float>(i + 1), 0, 0});
    root->node()->SetRotation(Quaternion::Euler(0, 3.0f * static_cast<float>(i + 1), 0));
    Step();
  }
  const float dt = Time::kFixedStep, g = 9.81f;
  const float h = dt / PhysicsServer::kSubsteps;
  const int m = (n + 1) * PhysicsServer::kSubsteps;
  Vector3 p = bone->node()->position();
  // The body is not dragged along by its ancestors; it falls where it was.
  EXPECT_NEAR(p.x, 0, 1e-3f);
  EXPECT_NEAR(p.z, 0, 1e-3f);
  EXPECT_NEAR(p.y, 6 - g * h * h * m * (m + 1) / 2, 1e-3f);
  // The local pose is what puts the bone there under the moved parent.
  EXPECT_EQ(mid->node()->TransformPoint(bone->node()->localPosition()), p);
  // And a ray finds the body where its node says it is.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(p + Vector3(0, 5, 0), Vector3::Down(), hit));
  EXPECT_EQ(hit.collider->object(), bone);
  EXPECT_NEAR(hit.point.y, p.y + 0.2f, 0.02f);
  // Moving the bone itself puts the body there.
  bone->node()->SetPosition({3, 20, 0});
  Step();
  EXPECT_NEAR(bone->node()->position().x, 3, 1e-3f);
  EXPECT_NEAR(bone->node()->position().y, 20 + b->velocity().y * dt, 0.05f);
}

TEST_F(PhysicsTest, RestingBodyFallsWhenItsSupportGoesOrMoves) {
  Ground();
  SceneObject* shelf = Object("Shelf", {0, 2, 0});
  BoxCollider* shelfBox = Box(shelf, {2, 0.2f, 2});
  SceneObject* o = Object("Crate", {0, 2.6f, 0});
  Box(o, {1, 1, 1});
  RigidBody* b = Body(o, false);
  Step(200);  // long enough to fall asleep
  ASSERT_TRUE(b->IsSleeping());
  ASSERT_NEAR(o->node()->position().y, 2.6f, 0.02f);
  // The shelf slides away under it.
  shelf->node()->SetPosition({5, 2, 0});
  Step(60);
  EXPECT_NEAR(o->node()->position().y, 0.5f, 0.05f);
  // Back on a shelf, asleep again; this time the shelf is switched off.
  shelf->node()->SetPosition({0, 2, 0});
  o->node()->SetPosition({0, 2.6f, 0});
  Step(200);
  ASSERT_TRUE(b->IsSleeping());
  shelfBox->SetEnabled(false);
  Step(60);
  EXPECT_NEAR(o->node()->position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, BodyShapeIsItsSolidCollidersAcrossItsHierarchy) {
  Ground();
  // A dumbbell: one ball on the body's object, one on a child, a rod between.
  SceneObject* bell = Object("Bell", {0, 3, 0});
  auto* left = bell->AddComponent<SphereCollider>();
  left->SetRadius(0.5f);
  left->SetCenter({-1, 0, 0});
  SceneObject* other = Object("OtherEnd", {1, 3, 0}, bell);
  Sphere(other, 0.5f);
  SceneObject* rod = Object("Rod", {0, 3, 0}, bell);
  BoxCollider* rodBox = Box(rod, {2, 0.1f, 0.1f});
  RigidBody* b = Body(bell, false, 3);
  Step(100);
  // On both balls, level, the centre of mass between them.
  EXPECT_NEAR(left->ClosestPoint({-1, -5, 0}).y, 0, 0.02f);
  EXPECT_NEAR(other->GetComponent<Collider>()->ClosestPoint({1, -5, 0}).y, 0, 0.02f);
  EXPECT_NEAR(b->worldCenterOfMass().y, 0.5f, 0.02f);
  EXPECT_NEAR(b->worldCenterOfMass().x, 0, 0.02f);
  // A trigger adds nothing to the shape or mass: with the far ball a trigger,
  // nearly all the mass is the near ball (the thin rod weighs little).
  other->GetComponent<Collider>()->SetTrigger(true);
  Step(100);
  Vector3 ball = bell->node()->TransformPoint({-1, 0, 0});
  EXPECT_LT(Vector3::Distance(b->worldCenterOfMass(), ball), 0.06f);
  // Parts going away mid-flight and the whole body going away leave nothing behind.
  rodBox->SetEnabled(false);
  Step(5);
  Scene::Destroy(bell);
  Step(5);
  EXPECT_TRUE(Physics::RaycastAll({0, 5, 0}, Vector3::Down()).size() == 1u);
}

TEST_F(PhysicsTest, SameSceneGivesTheSamePoses) {
  auto run = [&] {
    Ground();
    std::vector<SceneObject*> boxes;
    for (int i = 0; i < 6; i++) {
      SceneObject* o = Object("Box" + std::to_string(i), {0.13f * i, 1.0f + 1.1f * i, 0.07f * i});
      o->node()->SetRotation(Quaternion::Euler(10.0f * i, 20.0f * i, 0));
      Box(o, {1, 1, 1});
      Body(o, false);
      boxes.push_back(o);
    }
    Step(120);
    std::vector<float> out;
    for (auto* o : boxes) {
      Vector3 p = o->node()->position();
      Quaternion q = o->node()->rotation();
      out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
  };
  std::vector<float> first = run();
  Restart();
  std::vector<float> second = run();
  EXPECT_EQ(first, second);
}

// ---- kinematic bodies and triggers ----

struct PairCase {
  const char* name;
  bool otherHasBody;
  bool otherKinematic;
  bool otherTrigger;
  bool moverHasBody;
  int expectedEntries;
};

class TriggerPairTest : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// A sword-like trigger on an animated node sweeps through a wall and back,
// 0.1 a step. Each entry is heard in the first step that ends with the two
// overlapping, from the poses at that step's end: on the way in, the
// half-way pose of that step still leaves a 0.02 gap.
TEST_P(TriggerPairTest, EntersOncePerOverlap) {
  const PairCase& c = GetParam();
  SceneObject* wall = Object("Wall", {0, 1, 0});
  Box(wall, {1, 2, 1}, c.otherTrigger);
  RigidBody* wallBody = nullptr;
  if (c.otherHasBody) {
    wallBody = Body(wall, c.otherKinematic);
    wallBody->SetUseGravity(false);
  }
  auto* wallProbe = wall->AddComponent<TriggerProbe>();
  const float x0 = -3.02f;
  SceneObject* mover = Object("Mover", {x0, 1, 0});
  Box(mover, {0.5f, 0.5f, 0.5f}, true);
  RigidBody* moverBody = c.moverHasBody ? Body(mover, true) : nullptr;
  auto* probe = mover->AddComponent<TriggerProbe>();
  Step();
  // Where an entry is due: the frame and the mover's x, from the box sizes.
  std::vector<long long> dueFrames;
  std::vector<float> dueX;
  bool inside = false;
  auto moveTo = [&](float x) {
    mover->node()->SetPosition({x, 1, 0});
    Step();
    bool now = std::fabs(x) < 0.75f;
    if (now && !inside) {
      dueFrames.push_back(Time::frameCount());
      dueX.push_back(x);
    }
    inside = now;
  };
  // Through the wall, then back through it.
  for (int i = 1; i <= 60; i++) {
    moveTo(x0 + 0.1f * i);
    if (moverBody && i == 10) {
      EXPECT_NEAR(moverBody->velocity().x, 0.1f / Time::kFixedStep, 1e-3f);
    }
  }
  for (int i = 59; i >= 0; i--) moveTo(x0 + 0.1f * i);
  EXPECT_EQ(static_cast<int>(probe->entered.size()), c.expectedEntries);
  EXPECT_EQ(static_cast<int>(wallProbe->entered.size()), c.expectedEntries);
  for (auto& n : probe->entered) EXPECT_EQ(n, "Wall");
  for (auto& n : wallProbe->entered) EXPECT_EQ(n, "Mover");
  if (c.expectedEntries > 0) {
    ASSERT_EQ(dueFrames.size(), static_cast<size_t>(c.expectedEntries));
    EXPECT_EQ(probe->frames, dueFrames);
    EXPECT_EQ(wallProbe->frames, dueFrames);
    for (size_t k = 0; k < probe->ownPositions.size() && k < dueX.size(); k++) {
      EXPECT_EQ(probe->ownPositions[k], Vector3(dueX[k], 1, 0)) << "entry " << k;
      EXPECT_EQ(wallProbe->otherPositions[k], Vector3(dueX[k], 1, 0)) << "entry " << k;
    }
  }
  if (wallBody && !c.otherKinematic) {
    // A trigger does not push what it passes through.
    EXPECT_LT(wallBody->velocity().Magnitude(), 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TriggerPairTest,
                         ::testing::Values(PairCase{"KinematicTriggerStaticSolid", false, false, false, true, 2},
                                           PairCase{"KinematicTriggerStaticTrigger", false, false, true, true, 2},
                                           PairCase{"KinematicTriggerKinematicSolid", true, true, false, true, 2},
                                           PairCase{"TwoKinematicTriggersNeverMeet", true, true, true, true, 0},
                                           PairCase{"KinematicTriggerSimulatedTrigger", true, false, true, true, 2},
                                           PairCase{"KinematicTriggerSimulatedSolid", true, false, false, true, 2},
                                           PairCase{"StaticTriggerKinematicSolid", true, true, false, false, 2},
                                           PairCase{"TwoStaticNeverReport", false, false, false, false, 0},
                                           PairCase{"TwoStaticTriggersNeverReport", false, false, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A simulated body moves within a step's substeps, and the last substep,
// which starts (K-1)/K of the way along the step, finds the contacts that
// are reported. A trigger riding on a simulated body is placed once, at
// the step's start, so it is found there. Gliding at 5 m/s (0.1 a step)
// into a still box, the entry comes in the first step whose deciding pose
// overlaps, and is heard with the poses of that step's end. The starts are
// placed so that no step's end only just touches.
struct GlideCase {
  const char* name;
  bool gliderIsTrigger;  // else the still box is the trigger
  bool boxHasBody;       // a kinematic body under the still box
};
void PrintTo(const GlideCase& c, std::ostream* os) { *os << c.name; }
class GlideTest : public PhysicsTest, public ::testing::WithParamInterface<GlideCase> {};

TEST_P(GlideTest, EntryComesInTheFirstStepWhoseDecidingPoseOverlaps) {
  const GlideCase& c = GetParam();
  SceneObject* box = Object("Box", {0, 1, 0});
  Box(box, {1, 2, 1}, !c.gliderIsTrigger);
  if (c.boxHasBody) Body(box, true);
  auto* boxProbe = box->AddComponent<TriggerProbe>();
  const float x0 = -3.07f;
  SceneObject* glider = Object("Glider", {x0, 1, 0});
  Sphere(glider, 0.25f, c.gliderIsTrigger);
  RigidBody* body = Body(glider, false);
  body->SetUseGravity(false);
  body->SetVelocity({5, 0, 0});
  auto* probe = glider->AddComponent<TriggerProbe>();
  const float k = PhysicsServer::kSubsteps;
  const float along = c.gliderIsTrigger ? 0 : (k - 1) / k;
  long long dueFrame = -1;
  float dueX = 0, lastX = x0;
  for (int i = 0; i < 40; i++) {
    Step();
    float x = glider->node()->position().x;
    ASSERT_NEAR(x - lastX, 0.1f, 1e-4f) << "the glider must keep its speed, step " << i;
    if (lastX + (x - lastX) * along > -0.75f && dueFrame < 0) {
      dueFrame = Time::frameCount();
      dueX = x;
    }
    lastX = x;
  }
  ASSERT_GT(dueFrame, 0);
  EXPECT_EQ(probe->entered, std::vector<std::string>{"Box"});
  EXPECT_EQ(boxProbe->entered, std::vector<std::string>{"Glider"});
  EXPECT_EQ(probe->frames, std::vector<long long>{dueFrame});
  EXPECT_EQ(boxProbe->frames, std::vector<long long>{dueFrame});
  ASSERT_EQ(probe->ownPositions.size(), 1u);
  ASSERT_EQ(boxProbe->otherPositions.size(), 1u);
  EXPECT_NEAR(probe->ownPositions[0].x, dueX, 1e-4f);
  EXPECT_NEAR(boxProbe->otherPositions[0].x, dueX, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Gliders, GlideTest,
                         ::testing::Values(GlideCase{"IntoAStillTrigger", false, false},
                                           GlideCase{"IntoAStillTriggerOnAKinematicBody", false, true},
                                           GlideCase{"ATriggerIntoAStillSolid", true, false},
                                           GlideCase{"ATriggerIntoAKinematicSolid", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two triggers on kinematic bodies overlap without a word; once one body is
// simulated they meet, and an overlap with a wall already known when the
// mode changes does not enter again.
TEST_F(PhysicsTest, TriggersMeetOnceOneOfTheirBodiesIsSimulated) {
  SceneObject* wall = Object("Wall", {0, 1, 0});
  Box(wall, {1, 2, 1});
  SceneObject* blade = Object("Blade", {0, 1, 0});
  Box(blade, {0.5f, 0.5f, 0.5f}, true);
  Body(blade, true);
  auto* bladeProbe = blade->AddComponent<TriggerProbe>();
  SceneObject* hoof = Object("Hoof", {0.2f, 1, 0});
  Box(hoof, {0.5f, 0.5f, 0.5f}, true);
  RigidBody* hoofBody = Body(hoof, true);
  hoofBody->SetUseGravity(false);
  auto* hoofProbe = hoof->AddComponent<TriggerProbe>();
  Step(3);
  EXPECT_EQ(bladeProbe->entered, std::vector<std::string>{"Wall"});
  EXPECT_EQ(hoofProbe->entered, std::vector<std::string>{"Wall"});
  hoofBody->SetKinematic(false);
  Step(3);
  EXPECT_EQ(bladeProbe->entered, (std::vector<std::string>{"Wall", "Hoof"}));
  EXPECT_EQ(hoofProbe->entered, (std::vector<std::string>{"Wall", "Blade"}));
  // Back to kinematic: the two part without a report, and meet again later.
  hoofBody->SetKinematic(true);
  Step(3);
  hoofBody->SetKinematic(false);
  Step(3);
  EXPECT_EQ(bladeProbe->entered, (std::vector<std::string>{"Wall", "Hoof", "Hoof"}));
  EXPECT_EQ(hoofProbe->entered, (std::vector<std::string>{"Wall", "Blade", "Blade"}));
}

// A unit's animated bone volume passes through its own body unseen, but
// enters the body of another copy standing in the same place.
TEST_F(PhysicsTest, BoneTriggerMeetsOtherUnitsBodiesNotItsOwn) {
  SceneObject* unit = Object("Unit", {50, 0, 0});
  Box(unit, {1, 2, 1});
  SceneObject* bone = Object("Bone", {50, 0.5f, 0}, unit);
  Box(bone, {0.3f, 0.3f, 0.3f}, true);
  Body(bone, true);
  bone->AddComponent<TriggerProbe>();
  SceneObject* a = Scene::Instantiate(unit, {0, 0, 0}, Quaternion::Identity());
  SceneObject* b = Scene::Instantiate(unit, {0.2f, 0, 0}, Quaternion::Identity());
  a->name = "A";
  b->name = "B";
  Step(3);
  auto entered = [](SceneObject* u) { return u->node()->GetChild(0)->object()->GetComponent<TriggerProbe>()->entered; };
  EXPECT_EQ(entered(a), std::vector<std::string>{"B"});
  EXPECT_EQ(entered(b), std::vector<std::string>{"A"});
  // The original's bone and body were made apart, so they do meet.
  EXPECT_EQ(bone->GetComponent<TriggerProbe>()->entered, std::vector<std::string>{"Unit"});
}

// A unit's bone volumes are one instance: each is still met, hit and found
// on its own, also after one of them has gone far from the others, and
// they can go one by one.
TEST_F(PhysicsTest, BoneVolumesOfOneUnitAreMetOneByOne) {
  SceneObject* proto = Object("Unit", {0, 30, 0});
  for (int i = 0; i < 3; i++) {
    SceneObject* part = Object("Part" + std::to_string(i), {-4.0f + 4.0f * static_cast<float>(i), 31, 0}, proto);
    Box(part, {1, 1, 1}, true);
    Body(part, true);
    part->AddComponent<TriggerProbe>();
  }
  SceneObject* unit = Scene::Instantiate(proto, {0, 0, 0}, Quaternion::Identity());
  Scene::Destroy(proto);
  auto part = [&](int i) { return unit->node()->GetChild(i)->object(); };
  auto entered = [&](int i) { return part(i)->GetComponent<TriggerProbe>()->entered; };
  SceneObject* wall = Object("Wall", {4, 1, 3});
  Box(wall, {1, 1, 1});
  Step(2);
  EXPECT_EQ(server()->kinematicTriggerCount(), 3);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(entered(i).empty()) << i;

  wall->node()->SetPosition({4, 1.2f, 0.4f});  // into Part2 only
  Step();
  EXPECT_TRUE(entered(0).empty());
  EXPECT_TRUE(entered(1).empty());
  EXPECT_EQ(entered(2), std::vector<std::string>{"Wall"});
  auto hitsDown = [](Vector3 from) {
    std::vector<std::string> names;
    for (const RaycastHit& h : Physics::RaycastAll(from, Vector3::Down())) names.push_back(h.collider->object()->name);
    return names;
  };
  EXPECT_EQ(hitsDown({-4, 5, 0}), std::vector<std::string>{"Part0"});
  std::vector<Collider*> near = Physics::OverlapSphere({0, 1, 0}, 0.2f);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0]->object()->name, "Part1");

  // Part0 goes far away; the wall then slides to it, and only it.
  part(0)->node()->SetPosition({-30, 1, 0});
  Step();
  EXPECT_EQ(hitsDown({-30, 5, 0}), std::vector<std::string>{"Part0"});
  wall->node()->SetPosition({-30, 1.2f, 0.4f});
  Step();
  EXPECT_EQ(entered(0), std::vector<std::string>{"Wall"});
  EXPECT_EQ(entered(2), std::vector<std::string>{"Wall"}) << "no second entry";

  Scene::Destroy(part(1));
  Step();
  EXPECT_EQ(server()->kinematicTriggerCount(), 2);
  EXPECT_TRUE(hitsDown({0, 5, 0}).empty());
  EXPECT_EQ(hitsDown({-30, 5, 0}), (std::vector<std::string>{"Wall", "Part0"}));
  Scene::Destroy(unit);
  Step();
  EXPECT_EQ(server()->kinematicTriggerCount(), 0);
  EXPECT_EQ(hitsDown({-30, 5, 0}), std::vector<std::string>{"Wall"});
}

// A bone volume standing still is found by whatever comes to it: a wall
// slid in, a kinematic block driven in, a box falling through it. Queries
// find it too.
struct ComerCase {
  const char* name;
  bool hasBody;
  bool kinematic;
};
class StillTriggerTest : public PhysicsTest, public ::testing::WithParamInterface<ComerCase> {};

TEST_P(StillTriggerTest, IsEnteredByWhatMovesIntoIt) {
  const ComerCase& c = GetParam();
  SceneObject* bone = Object("Bone", {0, 1, 0});
  Box(bone, {0.5f, 0.5f, 0.5f}, true);
  Body(bone, true);
  auto* probe = bone->AddComponent<TriggerProbe>();
  bool falls = c.hasBody && !c.kinematic;
  SceneObject* comer = Object("Comer", falls ? Vector3{0, 4, 0} : Vector3{-3, 1, 0});
  Box(comer, {0.4f, 0.4f, 0.4f});
  if (c.hasBody) Body(comer, c.kinematic);
  Step(2);
  ASSERT_TRUE(probe->entered.empty());
  for (int i = 1; i <= 60 && probe->entered.empty(); i++) {
    if (!falls) comer->node()->SetPosition({-3 + 0.1f * i, 1, 0});
    Step();
  }
  EXPECT_EQ(probe->entered, std::vector<std::string>{"Comer"});
  std::vector<Collider*> near = Physics::OverlapSphere({0, 1, 0}, 0.1f);
  EXPECT_NE(std::find(near.begin(), near.end(), bone->GetComponent<Collider>()), near.end());
  bool rayHits = false;
  for (const RaycastHit& h : Physics::RaycastAll({0, 5, 0}, Vector3::Down()))
    rayHits = rayHits || h.collider == bone->GetComponent<Collider>();
  EXPECT_TRUE(rayHits);
}

INSTANTIATE_TEST_SUITE_P(Comers, StillTriggerTest,
                         ::testing::Values(ComerCase{"SlidWall", false, false}, ComerCase{"DrivenBlock", true, true},
                                           ComerCase{"FallingBox", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pairs that push nothing and that nobody hears are not looked at: a
// listener added during such an overlap hears it enter on the next step,
// and one taken away and put back hears it again.
TEST_F(PhysicsTest, ATriggerOverlapIsHeardFromWhenSomeoneListens) {
  SceneObject* wall = Object("Wall", {0, 1, 0});
  Box(wall, {1, 2, 1});
  SceneObject* bone = Object("Bone", {0.2f, 1, 0});
  Box(bone, {0.5f, 0.5f, 0.5f}, true);
  Body(bone, true);
  Step(3);
  auto* probe = bone->AddComponent<TriggerProbe>();
  Step();
  EXPECT_EQ(probe->entered, std::vector<std::string>{"Wall"});
  Step(3);
  EXPECT_EQ(probe->entered.size(), 1u);
  Scene::Destroy(probe);
  Step(3);
  auto* again = bone->AddComponent<TriggerProbe>();
  Step();
  EXPECT_EQ(again->entered, std::vector<std::string>{"Wall"});
}

// Whether a body's overlap is heard goes by the objects of its parts: a
// listener's object that becomes a part later hears the body's overlaps,
// though no listener came or went then.
TEST_F(PhysicsTest, APartJoiningABodyBringsItsListenerAlong) {
  SceneObject* zone = Object("Zone", {0, 1, 0});
  Box(zone, {4, 2, 4}, true);
  SceneObject* cart = Object("Cart", {0, 1, 0});
  Box(cart, {0.5f, 0.5f, 0.5f});
  Body(cart, true);
  SceneObject* part = Object("Part", {0.5f, 1, 0}, cart);
  auto* probe = part->AddComponent<TriggerProbe>();
  Step(3);
  EXPECT_TRUE(probe->entered.empty());
  Box(part, {0.5f, 0.5f, 0.5f});
  Step(2);
  EXPECT_EQ(probe->entered, std::vector<std::string>{"Zone"});
}

// A part taken off its body (a rider thrown from its mount) stays where it
// is left instead of going on with the body, even when nothing joined or
// left the world in that step.
TEST_F(PhysicsTest, APartTakenOffItsBodyStaysWhereItIsLeft) {
  Ground();
  SceneObject* cart = Object("Cart", {0, 3, 0});
  Box(cart, {0.5f, 0.5f, 0.5f});
  Body(cart, false);
  SceneObject* part = Object("Part", {2, 3, 0}, cart);
  Box(part, {0.5f, 0.5f, 0.5f});
  Step();
  part->node()->SetParent(nullptr, true);
  Step(60);
  EXPECT_LT(cart->node()->position().y, 1.0f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 10, 0}, Vector3::Down(), hit));
  EXPECT_EQ(hit.collider->object(), part);
  EXPECT_NEAR(hit.point.y, 3.25f, 0.01f);
}

// A unit's falling part (a ragdoll limb) passes through the unit's own
// body, which stays standing where the unit was, but lands on another's.
TEST_F(PhysicsTest, AFallingPartPassesItsOwnUnitsBodyButNotAnothers) {
  Ground();
  SceneObject* unit = Object("Unit", {50, 0, 0});
  SceneObject* torso = Object("Torso", {50, 1, 0}, unit);
  Box(torso, {1, 2, 1});
  SceneObject* part = Object("Part", {50, 3, 0}, unit);
  Box(part, {0.5f, 0.5f, 0.5f});
  Body(part, false);
  SceneObject* alone = Scene::Instantiate(unit, {-10, 0, 0}, Quaternion::Identity());
  SceneObject* a = Scene::Instantiate(unit, {0, 0, 0}, Quaternion::Identity());
  SceneObject* b = Scene::Instantiate(unit, {0.2f, 0, 0}, Quaternion::Identity());
  Scene::Destroy(unit);
  Step(150);
  auto partY = [](SceneObject* u) { return u->node()->GetChild(1)->position().y; };
  EXPECT_NEAR(partY(alone), 0.25f, 0.05f);
  EXPECT_NEAR(partY(a), 2.25f, 0.05f);
  EXPECT_NEAR(partY(b), 2.25f, 0.05f);
}

TEST_F(PhysicsTest, DisablingAColliderEndsItsContactsWithoutReports) {
  SceneObject* wall = Object("Wall", {0, 1, 0});
  BoxCollider* wallCol = Box(wall, {1, 2, 1});
  SceneObject* mover = Object("Mover", {0, 1, 0});
  Box(mover, {0.5f, 0.5f, 0.5f}, true);
  Body(mover, true);
  auto* probe = mover->AddComponent<TriggerProbe>();
  Step(3);
  ASSERT_EQ(probe->entered.size(), 1u);
  wallCol->SetEnabled(false);
  Step(3);
  // Out and back in while the wall is off: nothing.
  mover->node()->SetPosition({3, 1, 0});
  Step(2);
  mover->node()->SetPosition({0, 1, 0});
  Step(2);
  EXPECT_EQ(probe->entered.size(), 1u);
  EXPECT_EQ(server()->triggerPairCount(), 0u);
  // Switched on again while overlapping: a new entry.
  wallCol->SetEnabled(true);
  Step(2);
  EXPECT_EQ(probe->entered.size(), 2u);
  // Deactivating the object separates too, and the next activation enters again.
  wall->SetActive(false);
  Step(2);
  EXPECT_EQ(probe->entered.size(), 2u);
  wall->SetActive(true);
  Step(2);
  EXPECT_EQ(probe->entered.size(), 3u);
}

// Logs, within each physics step, its physics-step moment, its trigger
// entries and a routine that waits one physics step at a time.
class StepOrder : public Component {
  VOLLEY_COMPONENT(StepOrder)
 public:
  std::vector<std::string> log;
  void Note(const std::string& what) { log.push_back(std::to_string(Time::frameCount()) + " " + what); }
  void PhysicsStep() override { Note("step x=" + std::to_string(std::lround(node()->position().x * 100))); }
  void TriggerEnter(Collider& other) override { Note("enter " + other.object()->name); }
  Routine EachStep() {
    for (;;) {
      co_await WaitPhysicsStep{};
      Note("after x=" + std::to_string(std::lround(node()->position().x * 100)));
    }
  }
};
VOLLEY_REGISTER(StepOrder) {}

// Within one step: the physics-step moment sees the last step's poses, then
// the body moves, then the trigger entry and the waiting routines see the
// new ones, in that order.
TEST_F(PhysicsTest, AStepRunsItsMomentsThenMovesThenReportsThenResumesRoutines) {
  SceneObject* wall = Object("Wall", {0, 1, 0});
  Box(wall, {1, 2, 1}, true);
  SceneObject* glider = Object("Glider", {-0.87f, 1, 0});
  Sphere(glider, 0.25f);
  RigidBody* body = Body(glider, false);
  body->SetUseGravity(false);
  body->SetVelocity({5, 0, 0});
  auto* order = glider->AddComponent<StepOrder>();
  order->StartRoutine(order->EachStep());
  Step(3);
  // Frame 2's last substep starts at -0.72, within the wall's reach.
  std::vector<std::string> expect = {"1 step x=-87",  "1 after x=-77", "2 step x=-77", "2 enter Wall",
                                     "2 after x=-67", "3 step x=-67",  "3 after x=-57"};
  EXPECT_EQ(order->log, expect);
}

}  // namespace

}  // namespace volley
