// Kinematic bodies that touch nothing wait outside the Bullet world
// ("parked"), moved by their nodes. What they report and what hangs from
// them must be what a body in the world would give.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace volley {

namespace {

using ParkedTest = PhysicsTest;

// A bone: a kinematic body whose only volume is a trigger.
RigidBody* Bone(SceneObject* o) {
  auto* c = o->AddComponent<BoxCollider>();
  c->SetSize({0.2f, 0.2f, 0.2f});
  c->SetTrigger(true);
  auto* b = o->AddComponent<RigidBody>();
  b->SetKinematic(true);
  return b;
}

TEST_F(ParkedTest, AParkedBodysVelocityIsItsLastStepsMoveAndNothingOnceItStops) {
  SceneObject* bone = Object("Bone", {0, 1, 0});
  RigidBody* body = Bone(bone);
  Step(2);
  for (int i = 1; i <= 5; i++) {
    bone->node()->SetPosition({0.01f * static_cast<float>(i), 1, 0});
    Step();
    EXPECT_NEAR(body->velocity().x, 0.01f / Time::kFixedStep, 1e-3f) << "moving, step " << i;
  }
  // Still for a step: at rest, not still going at the last step's speed.
  Step();
  EXPECT_NEAR(body->velocity().x, 0, 1e-6f);
  EXPECT_NEAR(body->velocity().y, 0, 1e-6f);
}

// Leaving the parked list moves the last of it into the gap; that body must
// still find its own entry, not that of whoever is listed after it.
TEST_F(ParkedTest, BodiesLeftParkedKeepTheirOwnMotionWhenAnotherLeaves) {
  SceneObject* a = Object("A", {0, 1, 0});
  SceneObject* b = Object("B", {1, 1, 0});
  SceneObject* c = Object("C", {2, 1, 0});
  RigidBody* ab = Bone(a);
  RigidBody* bb = Bone(b);
  RigidBody* cb = Bone(c);
  Step(2);
  ab->SetKinematic(false);  // A leaves; C takes its place in the list
  ab->SetUseGravity(false);
  Step();
  SceneObject* d = Object("D", {3, 1, 0});
  RigidBody* db = Bone(d);  // listed where C was
  Step(2);
  for (int i = 1; i <= 3; i++) {
    c->node()->SetPosition({2, 1 + 0.01f * static_cast<float>(i), 0});
    d->node()->SetPosition({3 - 0.02f * static_cast<float>(i), 1, 0});
    Step();
    EXPECT_NEAR(cb->velocity().y, 0.01f / Time::kFixedStep, 1e-3f) << "C, step " << i;
    EXPECT_NEAR(cb->velocity().x, 0, 1e-3f) << "C, step " << i;
    EXPECT_NEAR(db->velocity().x, -0.02f / Time::kFixedStep, 1e-3f) << "D, step " << i;
    EXPECT_NEAR(bb->velocity().Magnitude(), 0, 1e-6f) << "B, step " << i;
  }
  // C leaves too: D, B and what they report stay theirs.
  cb->SetKinematic(false);
  cb->SetUseGravity(false);
  Step();
  d->node()->SetPosition({2, 1.5f, 0});
  Step();
  EXPECT_NEAR(db->velocity().y, 0.5f / Time::kFixedStep, 1e-2f);
  EXPECT_NEAR(bb->velocity().Magnitude(), 0, 1e-6f);
}

// A bone holding a simulated part stays in the world when it is rebuilt
// (its mass changed), so the part goes on following it.
TEST_F(ParkedTest, ABoneHoldingAWorkingJointIsNotParkedWhenRebuilt) {
  SceneObject* bone = Object("Bone", {0, 3, 0});
  RigidBody* boneBody = Bone(bone);
  SceneObject* bar = HangingBar(boneBody);
  Step(3);
  bar->GetComponent<RigidBody>()->SetKinematic(false);
  Step(20);
  ASSERT_EQ(server()->jointsInWorld(), 1);
  boneBody->SetMass(2);
  Step();
  for (int i = 1; i <= 50; i++) {
    bone->node()->SetPosition({0.02f * static_cast<float>(i), 3, 0});
    Step();
  }
  Step(100);
  EXPECT_LT(Vector3::Distance(bar->node()->TransformPoint({0, 1, 0}), bone->node()->position()), 0.05f);
  EXPECT_GT(bar->node()->position().x, 0.5f);
}

}  // namespace

}  // namespace volley
