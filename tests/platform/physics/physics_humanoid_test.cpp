/*
 * Tests the humanoid's ragdoll from its content file to a sleeping heap: the template's make-up,
 * falls, repeatability, animation, sleep and waking. Spawn instantiates the stripped template and
 * fills the state the tests share: the unit, its rigid bodies, and each joint's rest rotation.
 * GoLimp then turns the kinematic trigger parts into solid simulated ones, so it has to follow
 * Spawn and come before any velocity is given. Tests advance with Step and read poses back from
 * the nodes, with JointAngles turning a joint's pose into angles that its limits can be compared
 * with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "physics_fixture.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/files.h"

namespace volley {

namespace {

// The humanoid's physical body. Other modules add their components to the
// same template (renderers, animation); this program links physics only,
// so component types it does not know are left out.
SceneObject* LoadPhysicalBody(const std::string& file) {
  JsonDoc doc = LoadJsonFile(Files::InContent(file), file);
  // A std::function, since the lambda has to call itself for the children; a plain auto lambda
  // could not name itself.
  std::function<void(Json&)> strip = [&](Json& o) {
    if (auto c = o.find("components"); c != o.end()) {
      // The kept components go into a new array that then replaces the old one, so nothing is
      // erased while the loop walks it.
      Json kept = Json::array();
      for (auto& comp : *c)
        if (ComponentRegistry::Get().Find(comp.value("type", ""))) kept.push_back(comp);
      *c = kept;
    }
    if (auto ch = o.find("children"); ch != o.end())
      for (auto& x : *ch) strip(x);
  };
  // A copy, so stripping leaves the document itself whole for BuildObjects, which gets both.
  Json object = doc.root.at("object");
  strip(object);
  auto made = BuildObjects(doc, Json::array({object}), "", Scene::templates());
  return made.at(0);
}

// Bones the hierarchy must have. Five of the 16 have no rigid body and so are missing from kParts:
// the chest, both hands and both feet.
const char* kBones[] = {"Hips",     "Spine",         "Chest",         "Head",      "LeftUpperArm", "LeftLowerArm",
                        "LeftHand", "RightUpperArm", "RightLowerArm", "RightHand", "LeftUpperLeg", "LeftLowerLeg",
                        "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"};
// In the order in which GetComponentsInChildren must return the bodies: the template test compares
// index by index, and other tests rely on parts[0] being the hips.
const char* kParts[] = {"Hips",         "Spine",         "Head",          "LeftUpperArm",
                        "LeftLowerArm", "RightUpperArm", "RightLowerArm", "LeftUpperLeg",
                        "LeftLowerLeg", "RightUpperLeg", "RightLowerLeg"};

// Searches below the given root only, so bones of the same name in a second unit are not mixed up.
// Gives null when no name matches; most callers use the result unchecked.
Node* FindBone(SceneObject* root, const std::string& name) {
  std::vector<SceneObject*> all;
  root->CollectHierarchy(all, true);
  for (auto* o : all)
    if (o->name == name) return o->node();
  return nullptr;
}

// The collider of a part: on the bone, or on its "_ColliderRotator" child.
Collider* PartCollider(RigidBody* b) {
  if (auto* c = b->GetComponent<Collider>()) return c;
  Node* rot = b->node()->Find(b->object()->name + "_ColliderRotator");
  // Null when neither place has a collider. GoLimp uses the result directly, so each part must
  // have one; the template test asserts that.
  return rot ? rot->object()->GetComponent<Collider>() : nullptr;
}

// The image of unit axis i (0 to 2) under q, which is column i of its rotation matrix.
Vector3 Column(Quaternion q, int i) {
  Vector3 e;
  e[i] = 1;
  return q * e;
}

// Twist, swing 1 and swing 2 of the joint's own frame against its parent's,
// in degrees: the x-y-z angles of the relative rotation.
Vector3 JointAngles(const CharacterJoint& j, Quaternion rest) {
  // The twist axis is kept as given and the swing axis is made perpendicular to it through two
  // cross products. The two must not be parallel, or z has no direction.
  Vector3 x = j.axis().Normalized();
  Vector3 z = Vector3::Cross(x, j.swingAxis()).Normalized();
  Vector3 y = Vector3::Cross(z, x);
  Quaternion basis = Quaternion::LookRotation(z, y);  // columns x, y, z
  Quaternion own = j.node()->rotation() * basis;
  // Where the joint's frame would stand had it kept its rest pose against the parent. Right after
  // Spawn this equals `own`, so all three angles start at zero.
  Quaternion parent = j.connectedBody()->node()->rotation() * rest * basis;
  Quaternion rel = Quaternion::Inverse(own) * parent;
  // m[r][c] = row r of column c.
  auto m = [&](int r, int c) { return Column(rel, c)[r]; };
  // Rounding can push the entry just past 1, where asin gives NaN. `rel` leads from the joint to
  // its parent, so entries are read transposed to get the joint's turn. For a joint twisted 30
  // degrees about x, m(2, 1) is -0.5 and m(2, 2) is 0.866, and atan2(0.5, 0.866) gives 30.
  float sy = Clamp(m(2, 0), -1, 1);
  return Vector3(std::atan2(-m(2, 1), m(2, 2)), std::asin(sy), std::atan2(-m(1, 0), m(0, 0))) * kRad2Deg;
}

class HumanoidTest : public PhysicsTest {
 protected:
  SceneObject* unit = nullptr;
  std::vector<RigidBody*> parts;
  // Each joint's rotation seen from its connected body at spawn, the zero from which JointAngles
  // measures. Turning the whole unit later does not change it.
  std::map<CharacterJoint*, Quaternion> rest;

  // Appends to `parts` and `rest` without clearing them, so a test that spawns twice must clear
  // what it does not want to keep.
  void Spawn(Vector3 at) {
    SceneObject* tmpl = LoadPhysicalBody("units/humanoid.json");
    unit = Scene::Instantiate(tmpl, at, Quaternion::Identity());
    for (auto* b : unit->GetComponentsInChildren<RigidBody>()) parts.push_back(b);
    for (auto* j : unit->GetComponentsInChildren<CharacterJoint>())
      rest[j] = Quaternion::Inverse(j->connectedBody()->node()->rotation()) * j->node()->rotation();
  }
  // What the ragdoll does when a unit dies: body collider off, parts simulated and solid.
  void GoLimp() {
    // The root's capsule covers the same height as the parts, so it is switched off before they
    // become solid.
    unit->GetComponent<Collider>()->SetEnabled(false);
    for (auto* b : parts) {
      PartCollider(b)->SetTrigger(false);
      b->SetKinematic(false);
    }
  }
};

TEST_F(HumanoidTest, TemplateHasTheBonesPartsAndJointsRagdollsNeed) {
  Spawn(Vector3::Zero());
  EXPECT_EQ(unit->name, "Humanoid");
  for (const char* bone : kBones) EXPECT_NE(FindBone(unit, bone), nullptr) << bone;
  EXPECT_TRUE(FindBone(unit, "Head")->IsChildOf(FindBone(unit, "Chest")));
  EXPECT_TRUE(FindBone(unit, "LeftHand")->IsChildOf(FindBone(unit, "Chest")));
  EXPECT_TRUE(FindBone(unit, "RightFoot")->IsChildOf(FindBone(unit, "Hips")));
  EXPECT_FALSE(FindBone(unit, "RightFoot")->IsChildOf(FindBone(unit, "Spine")));
  // A capsule body collider on the root, no rigid body there.
  auto* body = dynamic_cast<CapsuleCollider*>(unit->GetComponent<Collider>());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(unit->GetComponent<RigidBody>(), nullptr);
  EXPECT_NEAR(body->bounds().max().y, 1.8f, 0.05f);
  EXPECT_NEAR(body->bounds().min().y, 0, 1e-4f);

  // Asserted, not expected, because the loop indexes kParts by the position in `parts`.
  ASSERT_EQ(parts.size(), std::size(kParts));
  // Start values beyond the body's reach on either side, so the first part replaces both.
  float lowest = 10, highest = -10;
  for (size_t i = 0; i < parts.size(); i++) {
    RigidBody* b = parts[i];
    EXPECT_EQ(b->object()->name, kParts[i]);
    EXPECT_TRUE(b->isKinematic()) << kParts[i];
    Collider* c = PartCollider(b);
    ASSERT_NE(c, nullptr) << kParts[i];
    EXPECT_TRUE(c->isTrigger()) << kParts[i];
    lowest = std::min(lowest, c->bounds().min().y);
    highest = std::max(highest, c->bounds().max().y);
    auto* j = b->GetComponent<CharacterJoint>();
    // The hips are the root of the joint chain and have nothing above them to hang from.
    if (b->object()->name == "Hips") {
      EXPECT_EQ(j, nullptr);
      continue;
    }
    ASSERT_NE(j, nullptr) << kParts[i];
    EXPECT_TRUE(j->autoConfigureConnectedAnchor()) << kParts[i];
    // Joined to the nearest part above it.
    RigidBody* above = b->object()->parent()->GetComponentInParent<RigidBody>();
    EXPECT_EQ(j->connectedBody(), above) << kParts[i];
    EXPECT_LE(j->lowTwistLimit().limit, j->highTwistLimit().limit);
  }
  // Feet on the ground, head near 1.8.
  EXPECT_NEAR(lowest, 0, 0.02f);
  EXPECT_NEAR(highest, 1.8f, 0.05f);
}

// The yaw turns the unit but not the push, so the same blow can meet the body from different
// sides.
struct DropCase {
  const char* name;
  float yaw;
  Vector3 push;  // the blow's velocity, given to every part
};

class RagdollDropTest : public HumanoidTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(RagdollDropTest, ComesToRestOnTheGroundWithinItsLimits) {
  Ground();
  Spawn({0, 2, 0});
  unit->node()->SetRotation(Quaternion::Euler(0, GetParam().yaw, 0));
  // One step while the parts are still kinematic, so that they are let go from the turned pose.
  Step();
  GoLimp();
  for (auto* b : parts) b->SetVelocity(GetParam().push);
  float lowest = 10;
  std::map<CharacterJoint*, float> worst;  // degrees beyond a limit
  const float kLimitTolerance = 6;
  std::vector<Vector3> settledAt;
  std::vector<Quaternion> settledTurn;
  for (int step = 0; step < 150; step++) {
    Step();
    // The pose after 125 of the 150 steps; the 25 that follow are the window for the rest check
    // below.
    if (step == 124)
      for (auto* b : parts) {
        settledAt.push_back(b->node()->position());
        settledTurn.push_back(b->node()->rotation());
      }
    for (auto* b : parts) lowest = std::min(lowest, PartCollider(b)->bounds().min().y);
    for (auto& [j, r] : rest) {
      Vector3 a = JointAngles(*j, r);
      // The largest overshoot of four limits, negative while all hold. With twist limits -10 and
      // 30, a twist of 33 gives 3. Swing limits are symmetric, hence the absolute values.
      float over = std::max({j->lowTwistLimit().limit - a.x, a.x - j->highTwistLimit().limit,
                             std::fabs(a.y) - j->swing1Limit().limit, std::fabs(a.z) - j->swing2Limit().limit});
      // A new entry starts at 0, so a joint that stays within its limits reads 0. The peak of the
      // whole fall counts, landing included, not just the final pose.
      worst[j] = std::max(worst[j], over);
    }
  }
  EXPECT_GT(lowest, -0.05f) << "a part went into the ground";
  for (auto& [j, over] : worst) EXPECT_LT(over, kLimitTolerance) << j->object()->name;
  // At rest: over the last half second every part averaged below 0.03 m/s
  // and 0.1 rad/s (3 degrees), and the hips are slower than the get-up check's 0.1.
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_LT(Vector3::Distance(parts[i]->node()->position(), settledAt[i]), 0.015f) << parts[i]->object()->name;
    EXPECT_LT(Quaternion::Angle(parts[i]->node()->rotation(), settledTurn[i]), 3.0f) << parts[i]->object()->name;
  }
  EXPECT_LT(parts[0]->velocity().Magnitude(), 0.1f);
  // It lies down: the hips are low, and the body did not fly off.
  Vector3 hips = FindBone(unit, "Hips")->position();
  EXPECT_LT(hips.y, 0.4f);
  Vector3 push(GetParam().push.x, 0, GetParam().push.z);
  // The allowed distance grows with the horizontal push: 1.95 for "Nudged" (0.3), 7.5 for
  // "ForwardsHard" (4, its downward part left out).
  EXPECT_LT(Vector3(hips.x, 0, hips.z).Magnitude(), 1.5f + 1.5f * push.Magnitude());
}

INSTANTIATE_TEST_SUITE_P(Falls, RagdollDropTest,
                         ::testing::Values(DropCase{"Nudged", 0, {0, 0, 0.3f}},
                                           DropCase{"Sideways", 35, {0.5f, 0, 0.3f}},
                                           DropCase{"Backwards", 90, {0, 0, -2}},
                                           DropCase{"ForwardsHard", 180, {0, -1, 4}},
                                           DropCase{"Spun", 270, {-1.5f, 1, 0.5f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HumanoidTest, TheSameFallGivesTheSamePoses) {
  auto fall = [&] {
    // Without this the second run would also hold pointers to the first run's parts and joints,
    // which Spawn only adds to.
    parts.clear();
    rest.clear();
    Ground();
    Spawn({0, 2, 0});
    unit->node()->SetRotation(Quaternion::Euler(0, 70, 0));
    Step();
    GoLimp();
    for (auto* b : parts) b->SetVelocity({-1.5f, 1, 0.5f});
    Step(120);
    std::vector<float> out;
    for (auto* b : parts) {
      Vector3 p = b->node()->position();
      Quaternion q = b->node()->rotation();
      out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
  };
  std::vector<float> first = fall();
  Restart();
  std::vector<float> second = fall();
  // Exact equality of seven floats per part, with no tolerance: the smallest drift between the
  // runs fails the test.
  EXPECT_EQ(first, second);
}

TEST_F(HumanoidTest, AnimatedUnitKeepsItsPartsKinematicOnTheirBones) {
  Ground();
  Spawn({0, 0, 0});
  Node* arm = FindBone(unit, "LeftUpperArm");
  // The last pass has i = 19, which leaves the arm at -76 degrees and the unit at x = 0.95.
  for (int i = 0; i < 20; i++) {
    arm->SetLocalRotation(Quaternion::Euler(-4.0f * i, 0, 0));  // raise the arm forward
    unit->node()->SetPosition({0.05f * i, 0, 0});
    Step();
  }
  // The parts followed the animation, and the arm's trigger is where the bone put it.
  EXPECT_NEAR(unit->node()->position().x, 0.95f, 1e-4f);
  Collider* c = PartCollider(arm->object()->GetComponent<RigidBody>());
  // Aims at a point on the turned arm, from 2 in front to 2 behind. All hits are taken, since
  // another collider may lie nearer along the ray.
  auto hits = Physics::RaycastAll(arm->TransformPoint({0, -0.14f, 0}) + Vector3(0, 0, 2), Vector3::Back(), 4);
  bool found = false;
  for (auto& h : hits) found |= h.collider == c;
  EXPECT_TRUE(found);
}

class RagdollSleepTest : public HumanoidTest {
 protected:
  // Drops the unit limp, nudged, and plays until every part sleeps (at most 4 s).
  int FallAsleep() {
    Ground();
    Spawn({0, 0.2f, 0});
    Step();
    GoLimp();
    for (auto* b : parts) b->SetVelocity({0, 0, 0.3f});
    for (int step = 1; step <= 240; step++) {
      Step();
      if (AllAsleep()) return step;
    }
    return -1;
  }
  // Also true when `parts` is empty, so it means something only after Spawn.
  bool AllAsleep() const {
    return std::all_of(parts.begin(), parts.end(), [](RigidBody* b) { return b->IsSleeping(); });
  }
  bool AnyAwake() const { return !AllAsleep(); }
};

TEST_F(RagdollSleepTest, ALyingRagdollSleepsAndItsNodesAreNotWrittenAgain) {
  int steps = FallAsleep();
  ASSERT_GT(steps, 0) << "still awake after 4 s";
  // Not frozen mid-fall: it lies on the ground.
  EXPECT_LT(FindBone(unit, "Hips")->position().y, 0.4f);
  // Versions are compared instead of poses, because rewriting a node with the same pose would not
  // show in its position.
  std::vector<unsigned long long> versions;
  for (auto* b : parts) versions.push_back(b->node()->version());
  Step(60);
  EXPECT_TRUE(AllAsleep());
  for (size_t i = 0; i < parts.size(); i++)
    EXPECT_EQ(parts[i]->node()->version(), versions[i]) << parts[i]->object()->name;
}

class RagdollWakeTest : public RagdollSleepTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RagdollWakeTest, WakesWhenSomethingTouchesIt) {
  ASSERT_GT(FallAsleep(), 0);
  Vector3 hips = FindBone(unit, "Hips")->position();
  std::string what = GetParam();
  if (what == "CrateDropped") {
    SceneObject* crate = Object("Crate", hips + Vector3(0, 1.5f, 0));
    Box(crate, {0.5f, 0.5f, 0.5f});
    Body(crate, false, 5);
  } else if (what == "BodyFalling") {
    RigidBody* first = parts[0];
    SceneObject* sleeper = unit;
    // Spawn and GoLimp work on `unit` and `parts`, so these are handed to the falling body for a
    // moment. Afterwards they go back to the sleeper, or AnyAwake would watch the wrong ragdoll.
    parts.clear();
    Spawn(hips + Vector3(0, 1.2f, 0));
    GoLimp();
    parts.clear();
    for (auto* b : sleeper->GetComponentsInChildren<RigidBody>()) parts.push_back(b);
    ASSERT_EQ(parts[0], first);
    unit = sleeper;
  } else {  // a bomb lying on it goes off: its box is switched off
    SceneObject* bomb = Object("Bomb", hips + Vector3(0, 0.5f, 0));
    BoxCollider* box = Box(bomb, {0.4f, 0.4f, 0.4f});
    RigidBody* b = Body(bomb, false, 20);
    // The bomb's landing may itself wake the ragdoll. Waiting until both sleep again leaves the
    // switched-off box as the only cause of a later waking.
    for (int i = 0; i < 240 && !(b->IsSleeping() && AllAsleep()); i++) Step();
    ASSERT_TRUE(AllAsleep());
    box->SetEnabled(false);
  }
  bool woke = false;
  // Stops at the first waking, since a ragdoll barely touched could be asleep again by the last
  // step.
  for (int i = 0; i < 60 && !woke; i++) {
    Step();
    woke = AnyAwake();
  }
  EXPECT_TRUE(woke);
}

// A name without a branch of its own runs the bomb case, so a new touch needs its own branch in
// the test.
INSTANTIATE_TEST_SUITE_P(Touches, RagdollWakeTest, ::testing::Values("CrateDropped", "BodyFalling", "BombGoesOff"));

TEST_F(RagdollSleepTest, AnArrowThroughASleepingRagdollStillMeetsItsParts) {
  ASSERT_GT(FallAsleep(), 0);
  Vector3 hips = FindBone(unit, "Hips")->position();
  SceneObject* arrow = Object("Arrow", hips + Vector3(-2, 0, 0));
  Body(arrow, true);
  Box(arrow, {0.6f, 0.05f, 0.05f}, true);
  auto* probe = arrow->AddComponent<TriggerProbe>();
  // Moves from 2 before the hips to 1.9 past them in steps of 0.1. The box is 0.6 long, so
  // successive positions overlap and no part is jumped over.
  for (int i = 0; i < 40; i++) {
    arrow->node()->SetPosition(hips + Vector3(-2 + 0.1f * static_cast<float>(i), 0, 0));
    Step();
  }
  EXPECT_FALSE(probe->entered.empty());
  EXPECT_TRUE(AllAsleep());  // a trigger pushes nothing
}

}  // namespace

}  // namespace volley
