/*
 * Tests how a unit goes limp, comes to rest and blends back to animation, by stepping real physics
 * on a fixture ground. RagdollIn is the death path and leaves the state as it was, while
 * RagdollInFall starts the chain WaitStablePosition, BlendToAnim, Animated. Most tests spawn a
 * unit, lay its skeleton down, toss it and step until the state changes, with a cap on the steps
 * so that a unit which never settles fails instead of hanging. Each step is one frame of
 * Time::kFixedStep, so step counts translate directly into simulated time.
 */
#include <gtest/gtest.h>

#include "platform/animation/animation_controller.h"
#include "platform/core/content.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "ragdoll/ragdoll_manager.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

const char* kUnit = "../tests/fixtures/ragdoll/unit.json";
const char* kGround = "../tests/fixtures/ragdoll/ground.json";

// Puts the ground under every test before a unit is spawned; without it a tossed body would have
// nothing to land on and could not come to rest.
class RagdollTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Scene::Instantiate(Content::LoadTemplate(kGround), Vector3(), Quaternion::Identity());
  }
  RagdollManager* Spawn(Vector3 at, Quaternion rot = Quaternion::Identity()) {
    SceneObject* o = Scene::Instantiate(Content::LoadTemplate(kUnit), at, rot);
    auto* rm = o->GetComponent<RagdollManager>();
    // One frame of exactly one physics step runs the set-up.
    Step();
    return rm;
  }
  // Each frame lasts exactly one fixed step of 0.02 s, so Step(8) is 0.16 s and a loop of 400
  // steps gives a body 8 s to settle.
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) engine->RunFrame(Time::kFixedStep);
  }
  static Node* Bone(RagdollManager* rm, HumanBone b) { return rm->GetComponent<AnimationController>()->GetBone(b); }
  // An upright unit whose skeleton lies on the ground, as after a fall.
  RagdollManager* SpawnLying(Vector3 at, Vector3 euler) {
    RagdollManager* rm = Spawn(at);
    // The pose is set after Spawn has run its set-up step, and the tests start the fall straight
    // afterwards, with no frame in between in which animation could pose the hips again.
    Bone(rm, HumanBone::Hips)->SetLocalPositionAndRotation(Vector3(0, 0.6f, 0), Quaternion::Euler(euler));
    return rm;
  }
  // Dropped flat from half a metre: moving until it has landed and settled.
  static constexpr Vector3 kToss{0, -0.5f, 0};
};

TEST_F(RagdollTest, PartsAreTheBoneBodiesWithoutTheRootSwordOrInactiveOnes) {
  RagdollManager* rm = Spawn(Vector3());
  // The count pins the filter: the root, the sword and the inactive "Spare" also carry bodies in
  // the fixture but must stay out of the list.
  EXPECT_EQ(rm->parts().size(), 11u);
  for (const RigidComponent& p : rm->parts()) {
    EXPECT_NE(p.RigidBody->object(), rm->object());
    EXPECT_FALSE(p.RigidBody->object()->CompareTag("Sword"));
    EXPECT_NE(p.RigidBody->object()->name, "Spare");
    EXPECT_TRUE(p.RigidBody->isKinematic());
  }
  rm->RagdollIn(Vector3(1, 2, 3));
  auto* rootBody = rm->GetComponent<RigidBody>();
  auto* sword = rm->node()->Find("Sword")->object()->GetComponent<RigidBody>();
  // Going limp frees the listed parts only. The root and the sword stay kinematic, and the sword's
  // collider stays a trigger.
  EXPECT_TRUE(rootBody->isKinematic());
  EXPECT_TRUE(sword->isKinematic());
  EXPECT_TRUE(sword->object()->GetComponent<Collider>()->isTrigger());
}

TEST_F(RagdollTest, ADeathGivesEveryPartTheBlowsVelocity) {
  for (Vector3 blow : {Vector3(3, 4, -5), Vector3::Zero()}) {
    // The blow's x also spaces the units: 3 * 3 puts the first at x = 9 and the zero blow puts the
    // second at x = 0, so the two do not overlap.
    RagdollManager* rm = Spawn(Vector3(blow.x * 3, 0, 5));
    rm->RagdollIn(blow);
    for (const RigidComponent& p : rm->parts()) {
      EXPECT_FALSE(p.RigidBody->isKinematic());
      EXPECT_EQ(p.RigidBody->velocity(), blow) << p.RigidBody->object()->name;
    }
    EXPECT_FALSE(rm->GetComponent<AnimationController>()->enabled());
    EXPECT_FALSE(rm->isFallAnimal);
    // A death does not enter the wait for rest. The state still reads Animated although the
    // controller is off, so the state alone does not tell whether a unit is limp.
    EXPECT_EQ(rm->state(), RagdollState::Animated);
  }
}

struct LieCase {
  const char* name;
  Vector3 euler;  // how the body is laid down
  bool onBack;
  Vector3 facing;  // where the root must face after getting up
};

class RagdollGetUp : public RagdollTest, public ::testing::WithParamInterface<LieCase> {};

// Follows one whole fall: the wait ends on the first slow step, the root is moved under the
// resting hips without moving the skeleton, the clip is picked by the side the body lies on, and
// the blend runs its time.
TEST_P(RagdollGetUp, ARestingRiderGetsUpFacingTheWayItsAnimationExpects) {
  const LieCase& c = GetParam();
  RagdollManager* rm = SpawnLying(Vector3(2, 0, 1), c.euler);
  rm->RagdollInFall(kToss);
  EXPECT_EQ(rm->state(), RagdollState::WaitStablePosition);
  auto* hips = Bone(rm, HumanBone::Hips)->object()->GetComponent<RigidBody>();
  bool wasSlow = false;
  int frames = 0;
  for (; frames < 400 && rm->state() == RagdollState::WaitStablePosition; frames++) {
    // Sampled before the step, because the manager decides on the velocity left by the previous
    // one. Read after the step, it would be one frame off and both checks below would fail.
    wasSlow = hips->velocity().Magnitude() < 0.1f;
    Vector3 hipsBefore = Bone(rm, HumanBone::Hips)->position();
    Step();
    if (rm->state() == RagdollState::BlendToAnim) {
      // The check reads the speed the last step left; it acts on the first slow one.
      EXPECT_TRUE(wasSlow);
      // The skeleton did not move in the get-up; the first blend frame holds the rest pose.
      EXPECT_LT((Bone(rm, HumanBone::Hips)->position() - hipsBefore).Magnitude(), 0.02f);
    } else {
      EXPECT_FALSE(wasSlow) << "a slow step did not end the wait";
    }
  }
  ASSERT_EQ(rm->state(), RagdollState::BlendToAnim) << "never came to rest";
  Node* root = rm->node();
  Vector3 h = Bone(rm, HumanBone::Hips)->position();
  EXPECT_NEAR(root->position().x, h.x, 1e-3f);
  EXPECT_NEAR(root->position().z, h.z, 1e-3f);
  EXPECT_NEAR(root->position().y, 0.0f, 1e-2f);  // on the ground's top
  // On the back it faces from head to hips, on the belly the other way.
  Vector3 head = Bone(rm, HumanBone::Head)->position();
  Vector3 headToHips = Vector3(h.x - head.x, 0, h.z - head.z).Normalized();
  // For back_head_plus_z the head lies towards +z, so head to hips is (0, 0, -1) and the root must
  // face -z. The belly case with the head at +z negates that and faces +z.
  EXPECT_GT(Vector3::Dot(root->forward(), c.onBack ? headToHips : -headToHips), 0.999f);
  // Looser than the line above, 0.7 being about 45 degrees, since the body may turn a little while
  // it lands and settles.
  EXPECT_GT(Vector3::Dot(root->forward(), c.facing), 0.7f);
  EXPECT_NEAR(root->up().y, 1.0f, 1e-3f);
  auto info = rm->GetComponent<AnimationController>()->GetCurrentStateInfo(0);
  EXPECT_TRUE(info.IsName(c.onBack ? "GetUp.GetUpFromBack" : "GetUp.GetUpFromBelly"));
  // Bodies must be kinematic again before the blend, or physics and animation would both move the
  // bones.
  for (const RigidComponent& p : rm->parts()) EXPECT_TRUE(p.RigidBody->isKinematic());

  // The blend ends in the first frame at least 0.5 s after the get-up.
  float t0 = rm->ragdollingEndTime();
  while (rm->state() == RagdollState::BlendToAnim) {
    // Checked before each step: while the state is still blending, the clock may not have passed
    // the end of the blend. The check after the loop gives the other bound, so the blend ends
    // neither late nor early.
    EXPECT_LT(Time::time(), t0 + RagdollManager::RagdollToAnimBlendTime + 1e-4f);
    Step();
  }
  EXPECT_GE(Time::time(), t0 + RagdollManager::RagdollToAnimBlendTime - 1e-4f);
  EXPECT_EQ(rm->state(), RagdollState::Animated);
}

INSTANTIATE_TEST_SUITE_P(Sides, RagdollGetUp,
                         ::testing::Values(LieCase{"back_head_plus_z", Vector3(-90, 180, 0), true, Vector3(0, 0, -1)},
                                           LieCase{"belly_head_plus_z", Vector3(90, 0, 0), false, Vector3(0, 0, 1)},
                                           LieCase{"back_head_minus_z", Vector3(-90, 0, 0), true, Vector3(0, 0, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rider thrown from a mount that leaned (rearing, falling) starts its
// fall with a leaning root; it still stands up straight, head over hips.
TEST_F(RagdollTest, ARiderThrownFromALeaningMountGetsUpUpright) {
  // A roll of 113 degrees takes the root's up vector past the horizontal: its y is cos 113, about
  // -0.39. The get-up therefore has to build an upright rotation and cannot keep the root's tilt.
  RagdollManager* rm = Spawn(Vector3(2, 0.3f, 1), Quaternion::Euler(0, 116, 113));
  rm->RagdollInFall(kToss);
  for (int f = 0; f < 400 && rm->state() == RagdollState::WaitStablePosition; f++) Step();
  ASSERT_EQ(rm->state(), RagdollState::BlendToAnim) << "never came to rest";
  EXPECT_NEAR(rm->node()->up().y, 1.0f, 1e-3f);
  Vector3 h = Bone(rm, HumanBone::Hips)->position();
  EXPECT_NEAR(rm->node()->position().x, h.x, 1e-3f);
  EXPECT_NEAR(rm->node()->position().z, h.z, 1e-3f);
  Step(150);  // the blend and the get-up clip
  EXPECT_EQ(rm->state(), RagdollState::Animated);
  // An upright root is not enough, as the skeleton could still hang sideways under it; the head
  // must end well above the hips.
  EXPECT_GT(Bone(rm, HumanBone::Head)->position().y, Bone(rm, HumanBone::Hips)->position().y + 0.3f);
}

TEST_F(RagdollTest, ARiderKilledWhileLyingNeverGetsUp) {
  RagdollManager* rm = SpawnLying(Vector3(), Vector3(-90, 180, 0));
  rm->RagdollInFall(kToss);
  Step(3);
  // The death comes while the wait is still running. The state stays where it was, and the 300
  // steps (6 s) show that coming to rest no longer starts a get-up.
  rm->RagdollIn(Vector3::Zero());
  Step(300);
  EXPECT_EQ(rm->state(), RagdollState::WaitStablePosition);
  EXPECT_FALSE(rm->GetComponent<AnimationController>()->enabled());
}

TEST_F(RagdollTest, ARiderKilledWhileGettingUpFinishesTheBlend) {
  RagdollManager* rm = SpawnLying(Vector3(), Vector3(-90, 180, 0));
  rm->RagdollInFall(kToss);
  for (int i = 0; i < 400 && rm->state() != RagdollState::BlendToAnim; i++) Step();
  ASSERT_EQ(rm->state(), RagdollState::BlendToAnim);
  // Five steps are 0.1 s, well inside the 0.5 s blend, so the death lands in the middle of it. The
  // 30 steps after it add 0.6 s and carry the clock past the end.
  Step(5);
  rm->RagdollIn(Vector3::Zero());
  EXPECT_EQ(rm->state(), RagdollState::BlendToAnim);
  for (const RigidComponent& p : rm->parts()) EXPECT_FALSE(p.RigidBody->isKinematic());
  Step(30);
  EXPECT_EQ(rm->state(), RagdollState::Animated);
}

TEST_F(RagdollTest, ANodeTheGetUpClipDoesNotDriveKeepsItsRestingPose) {
  RagdollManager* rm = SpawnLying(Vector3(), Vector3(-90, 180, 0));
  rm->RagdollInFall(kToss);
  for (int i = 0; i < 400 && rm->state() != RagdollState::BlendToAnim; i++) Step();
  ASSERT_EQ(rm->state(), RagdollState::BlendToAnim);
  Node* hand = Bone(rm, HumanBone::LeftHand);
  Quaternion rest = hand->localRotation();
  Node* spine = Bone(rm, HumanBone::Spine);
  Quaternion spineRest = spine->localRotation();
  Step(40);
  // Exact equality, because the node must not be written at all once the blend is over; 40 steps
  // are 0.8 s against a blend of 0.5 s.
  EXPECT_EQ(hand->localRotation(), rest);
  // The driven spine has left its resting pose for the animation's.
  EXPECT_NE(spine->localRotation(), spineRest);
}

TEST_F(RagdollTest, JointLimitsEaseInAndComeBackExactly) {
  RagdollManager* rm = Spawn(Vector3());
  std::vector<std::pair<CharacterJoint*, SoftJointLimit>> before;
  size_t jointed = 0;
  for (const RigidComponent& p : rm->parts())
    if (p.Joint) {
      jointed++;
      // The limit is copied by value before the ragdoll starts, since activation overwrites it on
      // the joint.
      before.push_back({p.Joint, p.Joint->highTwistLimit()});
    }
  ASSERT_GT(jointed, 0u);
  rm->RagdollIn(Vector3::Zero());
  for (auto& [j, high] : before) {
    // Activation opens the twist range to almost a full turn each way, so a joint posed outside
    // its normal limits is not snapped back at once.
    EXPECT_FLOAT_EQ(j->highTwistLimit().limit, 177);
    EXPECT_FLOAT_EQ(j->lowTwistLimit().limit, -177);
    EXPECT_FALSE(j->autoConfigureConnectedAnchor());
  }
  EXPECT_EQ(rm->runningRoutines(), jointed);
  // A second activation while easing: the new routines end at once.
  rm->RagdollIn(Vector3::Zero());
  // One routine per joint must remain. A second set would take the opened limits for the originals
  // and restore the wrong values.
  EXPECT_EQ(rm->runningRoutines(), jointed);
  Step(8);  // 0.16 s: half way
  for (auto& [j, high] : before) {
    EXPECT_LT(j->highTwistLimit().limit, 177);
    EXPECT_GT(j->highTwistLimit().limit, high.limit - 1e-3f);
  }
  Step(12);
  // 20 steps make 0.4 s, more than the roughly 0.32 s of easing, so every routine must have ended.
  EXPECT_EQ(rm->runningRoutines(), 0u);
  for (auto& [j, high] : before) {
    // Compared exactly: the original limit has to be put back, as a small error left by the easing
    // would add up over repeated falls.
    EXPECT_EQ(j->highTwistLimit(), high);
    EXPECT_TRUE(j->autoConfigureConnectedAnchor());
  }
}

TEST(RagdollRotation, OppositeFacingsTurnAboutTheVertical) {
  // Opposite vectors have a zero cross product and so give no axis of their own. The turn must be
  // made about the vertical, or the unit could be flipped on its head. A zero target direction
  // gives no turn at all.
  Quaternion q = UprightFromToRotation(Vector3(1, 0, 0), Vector3(-1, 0, 0));
  EXPECT_EQ(q * Vector3::Up(), Vector3::Up());
  EXPECT_EQ(q * Vector3(1, 0, 0), Vector3(-1, 0, 0));
  EXPECT_EQ(UprightFromToRotation(Vector3(0, 0, 1), Vector3()), Quaternion::Identity());
}

}  // namespace

}  // namespace volley
