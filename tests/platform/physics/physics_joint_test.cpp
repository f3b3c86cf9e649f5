#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace volley {

namespace {

SoftJointLimit Limit(float deg) { return SoftJointLimit{deg, 0, 0}; }

// A bar hanging off a fixed parent at the origin, pointing along +z, so
// gravity turns it about the x axis until a limit stops it.
struct HingeCase {
  const char* name;
  Vector3 axis, swingAxis;
  float low, high, swing1, swing2;
  float expectedTilt;    // degrees below the horizontal
  bool toWorld = false;  // joined to a fixed point instead of the post
};

class JointLimitTest : public PhysicsTest, public ::testing::WithParamInterface<HingeCase> {
 protected:
  CharacterJoint* joint = nullptr;
  SceneObject* bar = nullptr;
  void Build(const HingeCase& c) {
    SceneObject* post = Object("Post", {0, 3, 0});
    if (!c.toWorld) {
      Box(post, {0.2f, 0.2f, 0.2f});
      Body(post, true);
    }
    bar = Object("Bar", {0, 3, 0});
    auto* box = Box(bar, {0.2f, 0.2f, 1});
    box->SetCenter({0, 0, 0.6f});
    Body(bar, false, 2);
    joint = bar->AddComponent<CharacterJoint>();
    if (c.toWorld) {
      joint->SetAutoConfigureConnectedAnchor(false);
      joint->SetConnectedAnchor({0, 3, 0});  // a world point without a body
    } else {
      joint->SetConnectedBody(post->GetComponent<RigidBody>());
    }
    joint->SetAxis(c.axis);
    joint->SetSwingAxis(c.swingAxis);
    joint->SetLowTwistLimit(Limit(c.low));
    joint->SetHighTwistLimit(Limit(c.high));
    joint->SetSwing1Limit(Limit(c.swing1));
    joint->SetSwing2Limit(Limit(c.swing2));
  }
  float Tilt() const { return std::asin(-bar->node()->forward().y) * kRad2Deg; }
};

TEST_P(JointLimitTest, GravityTurnsTheBarUpToTheLimitThatHoldsIt) {
  const HingeCase& c = GetParam();
  Build(c);
  Step(100);
  EXPECT_NEAR(Tilt(), c.expectedTilt, 2.0f);
  // The anchor holds: the bar's pivot stays at the post.
  EXPECT_LT(Vector3::Distance(bar->node()->position(), {0, 3, 0}), 0.01f);
  // No sideways turn: the limits that are not loaded keep it in its plane.
  EXPECT_NEAR(bar->node()->forward().x, 0, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Limits, JointLimitTest,
                         ::testing::Values(HingeCase{"HighTwist", {1, 0, 0}, {0, 1, 0}, -10, 30, 0, 0, 30},
                                           HingeCase{"LowTwist", {-1, 0, 0}, {0, 1, 0}, -25, 10, 0, 0, 25},
                                           HingeCase{"Swing1", {0, 1, 0}, {1, 0, 0}, 0, 0, 20, 0, 20},
                                           HingeCase{"Swing2", {0, 1, 0}, {0, 0, 1}, 0, 0, 0, 35, 35},
                                           HingeCase{"HighTwistToWorld", {1, 0, 0}, {0, 1, 0}, -10, 30, 0, 0, 30, true},
                                           HingeCase{
                                               "LowTwistToWorld", {-1, 0, 0}, {0, 1, 0}, -25, 10, 0, 0, 25, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JointLimitTest, LimitsWrittenAtRunTimeTakeEffectOnTheNextSteps) {
  Build({"", {1, 0, 0}, {0, 1, 0}, -10, 30, 0, 0, 30});
  Step(100);
  ASSERT_NEAR(Tilt(), 30, 2.0f);
  SoftJointLimit high = joint->highTwistLimit();
  high.limit = 60;
  joint->SetHighTwistLimit(high);
  EXPECT_EQ(joint->highTwistLimit(), high);
  Step(100);
  EXPECT_NEAR(Tilt(), 60, 2.0f);
  // Opened almost fully, as joint easing does: it swings down to hang.
  joint->SetHighTwistLimit(Limit(177));
  Step(150);
  EXPECT_GT(Tilt(), 80);
}

TEST_F(PhysicsTest, AutomaticConnectedAnchorIsTheAnchorSeenFromTheConnectedBody) {
  SceneObject* parent = Object("Parent", {1, 2, 3});
  parent->node()->SetRotation(Quaternion::Euler(0, 90, 0));
  Box(parent, {0.2f, 0.2f, 0.2f});
  RigidBody* pb = Body(parent, true);
  SceneObject* child = Object("Child", {1, 1, 3}, parent);
  Box(child, {0.2f, 0.2f, 0.2f});
  Body(child, true);
  auto* j = child->AddComponent<CharacterJoint>();
  j->SetConnectedBody(pb);
  j->SetAnchor({0, 0.5f, 0});
  // The anchor is half a unit above the child: (1, 1.5, 3) in the world.
  EXPECT_EQ(j->connectedAnchor(), parent->node()->InverseTransformPoint({1, 1.5f, 3}));
  // Switched off, the anchor is the designer's to set and stays as written.
  j->SetAutoConfigureConnectedAnchor(false);
  j->SetAnchor({0, 0, 0});
  j->SetConnectedAnchor({0, -2, 0});
  Step();
  EXPECT_EQ(j->connectedAnchor(), Vector3(0, -2, 0));
}

// A joint between two kinematic ends waits outside the world; once its
// body is simulated it holds the body to its parent.
TEST_F(PhysicsTest, JointJoinsTheWorldWhenAnEndIsSimulated) {
  SceneObject* post = Object("Post", {0, 3, 0});
  Box(post, {0.2f, 0.2f, 0.2f});
  Body(post, true);
  SceneObject* bar = Object("Bar", {0, 2, 0});
  Box(bar, {0.2f, 1, 0.2f});
  RigidBody* barBody = Body(bar, true);
  auto* j = bar->AddComponent<CharacterJoint>();
  j->SetConnectedBody(post->GetComponent<RigidBody>());
  j->SetAnchor({0, 1, 0});
  Step(3);
  EXPECT_EQ(server()->jointsInWorld(), 0);
  barBody->SetKinematic(false);
  Step(50);
  EXPECT_EQ(server()->jointsInWorld(), 1);
  EXPECT_LT(Vector3::Distance(bar->node()->position(), {0, 2, 0}), 0.1f);  // held, not fallen
  barBody->SetKinematic(true);
  Step();
  EXPECT_EQ(server()->jointsInWorld(), 0);
  Scene::Destroy(bar);
  Step();
  EXPECT_EQ(server()->jointsInWorld(), 0);
}

// An animated bone touches nothing (its volume is a trigger), yet a part
// simulated below it hangs from it, and follows it when it moves.
TEST_F(PhysicsTest, ASimulatedPartHangsFromABoneThatTouchesNothing) {
  SceneObject* bone = Object("Bone", {0, 3, 0});
  Box(bone, {0.2f, 0.2f, 0.2f}, true);
  RigidBody* boneBody = Body(bone, true);
  SceneObject* bar = HangingBar(boneBody);
  Step(3);
  bar->GetComponent<RigidBody>()->SetKinematic(false);
  for (int i = 1; i <= 50; i++) {
    bone->node()->SetPosition({0.02f * i, 3, 0});
    Step();
  }
  EXPECT_NEAR(boneBody->velocity().x, 0.02f / Time::kFixedStep, 1e-3f);
  Step(100);
  EXPECT_NEAR(boneBody->velocity().x, 0, 1e-6f);
  // Held at its anchor, wherever it swings.
  EXPECT_LT(Vector3::Distance(bar->node()->TransformPoint({0, 1, 0}), bone->node()->position()), 0.05f);
  EXPECT_GT(bar->node()->position().x, 0.5f);
  EXPECT_LT(bar->node()->position().y, 2.5f);
}

}  // namespace

}  // namespace volley
