/*
 * Runs the helpers of A that need a live engine: object search, hit direction, directories, stored
 * settings, collider fitting, explosions and camera rays. Each test builds what it needs, mostly
 * through the small object makers At and Child, calls the helper, then reads the effect back from
 * the scene, the captured trace, the store or the disk. Expected boxes and velocities are computed
 * in the test from the same inputs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "flow/game_controller.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "support/engine_fixture.h"
#include "util/a.h"

namespace volley {

namespace {

using ASceneTest = EngineTest;

SceneObject* At(const std::string& name, Vector3 p) {
  SceneObject* o = Scene::CreateObject(name);
  o->node()->SetPosition(p);
  return o;
}

TEST_F(ASceneTest, NearestSkipsDestroyedAndFarElements) {
  Vector3 from(0, 0, 0);
  SceneObject* gone = At("gone", Vector3(1, 0, 0));
  SceneObject* three = At("three", Vector3(0, 3, 0));
  SceneObject* five = At("five", Vector3(5, 0, 0));
  SceneObject* alsoThree = At("alsoThree", Vector3(3, 0, 0));
  // The destroyed object is the closest at distance 1, so it would win if it were not skipped.
  Scene::Destroy(gone);
  std::vector<Ref<SceneObject>> list = {gone, five, three, alsoThree};
  // `three` and `alsoThree` are both 3 units away; the earlier one in the list wins, so the
  // comparison has to stay strict.
  EXPECT_EQ(A::Nearest(from, list).raw(), three);
  // Everything beyond 1000 units: the first element, whatever it is.
  std::vector<Ref<SceneObject>> far = {At("f1", Vector3(2000, 0, 0)), At("f2", Vector3(0, 0, 1500))};
  EXPECT_EQ(A::Nearest(from, far).raw(), far[0].raw());
  std::vector<Ref<SceneObject>> deadFirst = {gone, far[1]};
  // The fallback doesn't look at the first element at all: it comes back even when destroyed,
  // since the only live candidate lies 1500 units away.
  EXPECT_EQ(A::Nearest(from, deadFirst).raw(), gone);
  EXPECT_FALSE(A::Nearest(from, {}));
  std::vector<Ref<SceneObject>> withNull = {nullptr, five};
  EXPECT_EQ(A::Nearest(from, withNull).raw(), five);
}

TEST_F(ASceneTest, HitDirLogsSideAndDirection) {
  SceneObject* t = At("t", Vector3(0, 0, 0));
  const std::vector<std::tuple<Vector3, const char*, const char*>> cases = {
      {Vector3(-1, 0, 1), "Is moving right", "Is moving forward"},
      {Vector3(1, 0, -1), "Is moving left", "Is moving back"},
      {Vector3(0, 0, 0), "Is moving left", "Is moving back"}};
  for (auto& [p, side, ahead] : cases) {
    // Captured lines pile up across iterations; without clearing, the count of two would fail on
    // the second case.
    Trace::ClearCaptured();
    SceneObject* other = At("o", p);
    // The first line depends on x and the second on z. Zero falls to the left and back side, as
    // the last case shows.
    A::HitDir(*t->node(), *other->node());
    auto lines = TraceEvents("log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["message"], side);
    EXPECT_EQ(lines[1]["message"], ahead);
  }
}

TEST_F(ASceneTest, CreateDirectoryMakesParentsAndLeavesExistingOnes) {
  std::string deep = Files::Combine(dataDir, "a/b/c");
  A::CreateDirectory(deep);
  EXPECT_TRUE(Files::DirectoryExists(deep));
  ASSERT_TRUE(Files::WriteText(Files::Combine(deep, "keep.txt"), "x", false));
  A::CreateDirectory(deep);
  // The file would be gone if the second call had recreated the directory.
  EXPECT_TRUE(Files::FileExists(Files::Combine(deep, "keep.txt")));
}

TEST_F(ASceneTest, StoredSettingsUseTheirDefaultsAndEncodings) {
  EXPECT_EQ(A::GetData<int>(Data::Level), 1);
  EXPECT_TRUE(A::GetData<bool>(Data::Vibration));
  EXPECT_TRUE(A::GetData<bool>(Data::FirstLaunch));
  // Reading a default must not write it, so the store is still empty after three reads.
  EXPECT_TRUE(Store::entries().empty());
  A::SetData(Data::Vibration, false);
  // The fallback 99 tells a stored 0 from a missing entry; false is kept as the integer 0.
  EXPECT_EQ(Store::GetInt("Vibration", 99), 0);
  A::SetData(Data::Level, 7);
  EXPECT_EQ(Store::GetInt("Level", 99), 7);
  EXPECT_EQ(A::GetData<int>(Data::Level), 7);
  // Only 1 reads as true.
  for (int stored : {2, -1, 0, 5}) {
    Store::SetInt("Vibration", stored);
    EXPECT_FALSE(A::GetData<bool>(Data::Vibration)) << stored;
  }
  Store::SetInt("Vibration", 1);
  EXPECT_TRUE(A::GetData<bool>(Data::Vibration));
  // A value of another type than the default stores nothing.
  A::SetData(Data::Level, std::string("9"));
  EXPECT_EQ(Store::GetInt("Level", 99), 7);
  // Survives a new run.
  Restart();
  EXPECT_EQ(A::GetData<int>(Data::Level), 7);
  // Only Vibration and Level were written; FirstLaunch was read but never stored.
  EXPECT_EQ(Store::entries().size(), 2u);
}

}  // namespace

namespace {

using AScenePhysicsTest = EngineTest;

SceneObject* Child(SceneObject* parent, const std::string& name, Vector3 local, bool skinned = false) {
  SceneObject* c = Scene::CreateObject(name);
  // The parent is set before the local position, so `local` is in the parent's space wherever the
  // parent stands.
  c->node()->SetParent(parent->node(), false);
  c->node()->SetLocalPosition(local);
  if (skinned)
    c->AddComponent<SkinnedMeshRenderer>();
  else
    c->AddComponent<MeshRenderer>();
  return c;
}

TEST_F(AScenePhysicsTest, FitColliderToChildrenFitsInLocalSpaceAndLeavesTheObject) {
  SceneObject* parent = Scene::CreateObject("Crate");
  Child(parent, "Right", Vector3(3, 0, 0));
  // If the inactive child counted, the box would stretch to about x = -9.
  SceneObject* hidden = Child(parent, "Hidden", Vector3(-9, 0, 0));
  hidden->SetActive(false);
  // The parent is moved, turned and scaled by 2, yet none of this enters the expected box: the fit
  // is in the parent's local space and must leave its transform as it was.
  Quaternion rot = Quaternion::Euler(10, 30, 0);
  parent->node()->SetPosition(Vector3(5, 1, 2));
  parent->node()->SetRotation(rot);
  parent->node()->SetLocalScale(Vector3(2, 2, 2));
  Bounds unit = Mesh::Primitive(PrimitiveType::Box).bounds;
  BoxCollider* box = A::FitColliderToChildren(parent, false);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(parent->node()->position(), Vector3(5, 1, 2));
  EXPECT_EQ(parent->node()->rotation(), rot);
  EXPECT_EQ(parent->node()->localScale(), Vector3(2, 2, 2));
  // The zero box at the pivot grows to the child, which sits 3 units along x.
  Vector3 mx = Vector3(3, 0, 0) + unit.max();
  // The box starts as a point at the pivot, so zero takes part in the minimum along with the
  // child's bounds.
  Vector3 mn = Vector3::Min(Vector3::Zero(), Vector3(3, 0, 0) + unit.min());
  EXPECT_EQ(box->center(), (mn + mx) * 0.5f);
  EXPECT_EQ(box->size(), mx - mn);
  // A second fit reuses the box.
  EXPECT_EQ(A::FitColliderToChildren(parent, false), box);
  EXPECT_EQ(parent->GetComponents<BoxCollider>().size(), 1u);
}

TEST_F(AScenePhysicsTest, FitColliderToChildrenWithSkinsTakesTheFirstOnly) {
  SceneObject* parent = Scene::CreateObject("Rider");
  Child(parent, "Body", Vector3(0, 2, 0), true);
  Child(parent, "Other", Vector3(0, 0, 7), true);
  Child(parent, "Plain", Vector3(-5, 0, 0));
  // With true only the first skinned child counts. Other would stretch the box to z = 7 and Plain
  // to x = -5, and neither shows in the expected bounds.
  BoxCollider* box = A::FitColliderToChildren(parent, true);
  Bounds b = Mesh::Primitive(PrimitiveType::Capsule).bounds;
  Vector3 mn = Vector3::Min(Vector3::Zero(), Vector3(0, 2, 0) + b.min());
  Vector3 mx = Vector3::Max(Vector3::Zero(), Vector3(0, 2, 0) + b.max());
  EXPECT_EQ(box->center(), (mn + mx) * 0.5f);
  EXPECT_EQ(box->size(), mx - mn);
  // No skinned renderer: the zero box at the pivot.
  SceneObject* bare = Scene::CreateObject("Bare");
  Child(bare, "Plain", Vector3(4, 0, 0));
  BoxCollider* none = A::FitColliderToChildren(bare, true);
  EXPECT_EQ(none->size(), Vector3::Zero());
  EXPECT_EQ(none->center(), Vector3::Zero());
}

TEST_F(AScenePhysicsTest, ApplyExplosionPushesAwayWithinAQuarterOfTheForce) {
  std::vector<RigidBody*> bodies;
  const std::vector<Vector3> at = {Vector3(3, 0, 0), Vector3(0, 0, -2), Vector3(1, 1, 1)};
  for (size_t i = 0; i < at.size(); i++) {
    SceneObject* o = Scene::CreateObject("Body" + std::to_string(i));
    o->node()->SetPosition(at[i] + Vector3(0, 10, 0));
    o->AddComponent<SphereCollider>();
    RigidBody* rb = o->AddComponent<RigidBody>();
    // Gravity would add downward speed during the frame and spoil both the direction and the
    // magnitude checks.
    rb->SetUseGravity(false);
    rb->SetMass(2);
    bodies.push_back(rb);
  }
  A::ApplyExplosion(bodies, Vector3(0, 10, 0), 8);
  Frames(1);
  for (size_t i = 0; i < at.size(); i++) {
    Vector3 v = bodies[i]->velocity();
    // The blast centre is the same (0, 10, 0) added to each position, so `at[i]` is the direction
    // away from it. A dot product above 0.999 allows under 3 degrees of error.
    EXPECT_GT(Vector3::Dot(v.Normalized(), at[i].Normalized()), 0.999f) << i;
    // Force 8 varies by a quarter, from 6 to 10, and mass 2 halves it to a speed of 3 to 5. The
    // bodies lie at different distances but share these limits, so there is no falloff.
    EXPECT_GE(v.Magnitude(), 6 / 2.0f - 1e-3f) << i;
    EXPECT_LE(v.Magnitude(), 10 / 2.0f + 1e-3f) << i;
  }
}

TEST_F(AScenePhysicsTest, CameraConversionsMeetTheirPlanes) {
  EXPECT_EQ(A::ViewportToWorld(0.5f, 0.5f), Vector3::Zero());  // no camera
  SceneObject* camObj = Scene::CreateObject("Camera");
  camObj->tag = "MainCamera";
  camObj->AddComponent<Camera>();
  camObj->node()->SetPosition(Vector3(1, 2, -10));
  // The centre ray runs along +z from (1, 2, -10) and meets the plane z = 0 at (1, 2, 0).
  EXPECT_EQ(A::ViewportToWorld(0.5f, 0.5f), Vector3(1, 2, 0));
  Vector3 screen = A::ScreenToWorld(Screen::width() * 0.5f, Screen::height() * 0.5f);
  EXPECT_EQ(screen, Vector3::Zero());  // z = -20 lies behind the camera
  camObj->node()->SetPosition(Vector3(1, 2, -30));
  // ScreenToWorld uses the plane z = -20, which is ahead of the camera only now that it stands at
  // z = -30.
  EXPECT_EQ(A::ScreenToWorld(Screen::width() * 0.5f, Screen::height() * 0.5f), Vector3(1, 2, -20));
  // Looking away from both planes.
  camObj->node()->SetRotation(Quaternion::Euler(0, 180, 0));
  // Turned by 180 degrees the camera looks along -z, so z = 0 is behind it and the result falls
  // back to zero, as it does with no camera.
  EXPECT_EQ(A::ViewportToWorld(0.5f, 0.5f), Vector3::Zero());
}

}  // namespace

}  // namespace volley
