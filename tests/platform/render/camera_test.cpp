/*
 * Checks that a camera's conversions between screen, viewport and world space agree with one
 * another and with plain trigonometry, over four poses that differ in position, tilt, field of
 * view and screen size. The parameterised tests get their camera from MakeCamera, convert points,
 * and measure the results along the camera's own axes or against a ground plane. A last test on
 * the plain fixture follows which camera counts as the main one while cameras are tagged,
 * disabled, deactivated and destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/render/camera.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {
struct Pose {
  Vector3 position;
  Vector3 euler;
  float fov;
  int width, height;
};

class CameraConversions : public EngineTest, public ::testing::WithParamInterface<Pose> {
 protected:
  Camera* MakeCamera() {
    const Pose& p = GetParam();
    // The screen size is shared state, and both the pixel coordinates and the aspect depend on it,
    // so it is set for the pose before any conversion.
    Screen::SetSize(p.width, p.height);
    SceneObject* o = Scene::CreateObject("Main Camera");
    o->tag = "MainCamera";
    o->node()->SetPosition(p.position);
    o->node()->SetRotation(Quaternion::Euler(p.euler));
    auto* cam = o->AddComponent<Camera>();
    cam->fieldOfView = p.fov;
    return cam;
  }
};

void ExpectNear(Vector3 a, Vector3 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_P(CameraConversions, ScreenToWorldAndBackRoundTrips) {
  Camera* cam = MakeCamera();
  ASSERT_EQ(Camera::main(), cam);
  const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
  for (Vector3 s :
       {Vector3{w / 2, h / 2, 10}, Vector3{0, 0, 1}, Vector3{w, h, 50}, Vector3{w * 0.1f, h * 0.8f, 3.5f}}) {
    Vector3 world = cam->ScreenToWorldPoint(s);
    // The tolerance grows with depth: 0.01 at z = 1, but 0.5 at z = 50.
    ExpectNear(cam->WorldToScreenPoint(world), s, 1e-2f * std::max(1.0f, s.z));
    // The point lies at depth z in front of the camera.
    EXPECT_NEAR(Vector3::Dot(world - cam->node()->position(), cam->node()->forward()), s.z, 1e-3f * s.z);
  }
}

TEST_P(CameraConversions, PointerRayMeetsGroundPlaneWhereTheScreenPointIs) {
  Camera* cam = MakeCamera();
  const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
  Plane ground(Vector3::Up(), Vector3{0, 0.05f, 0});
  // No sample lies above the middle of the screen, so with all the poses tilted downwards the rays
  // do reach the ground.
  for (Vector2 s : {Vector2{w / 2, h / 2}, Vector2{w * 0.2f, h * 0.1f}, Vector2{w * 0.9f, h * 0.4f}}) {
    // The drawing manager's way: the near and far clip points of the pointer.
    Vector3 nearP = cam->ScreenToWorldPoint({s.x, s.y, cam->nearClipPlane});
    Vector3 farP = cam->ScreenToWorldPoint({s.x, s.y, cam->farClipPlane});
    Vector3 dir = (farP - nearP).Normalized();
    float enter = 0;
    ASSERT_TRUE(ground.Raycast(nearP, dir, enter));
    // dir has unit length, so enter is a distance in world units from the near point.
    Vector3 hit = nearP + dir * enter;
    EXPECT_NEAR(hit.y, 0.05f, 1e-3f);
    Vector3 back = cam->WorldToScreenPoint(hit);
    EXPECT_NEAR(back.x, s.x, 0.05f);
    EXPECT_NEAR(back.y, s.y, 0.05f);
    // The ray from ScreenPointToRay is the same line.
    Ray r = cam->ScreenPointToRay({s.x, s.y, 0});
    ExpectNear(r.direction, dir, 1e-4f);
    // With a unit direction, the cross product's length is the distance from hit to the ray's
    // line, so the two origins may differ along that line.
    EXPECT_NEAR(Vector3::Cross(hit - r.origin, r.direction).Magnitude(), 0, 1e-2f);
  }
}

TEST_P(CameraConversions, ViewportCornersSpanTheFieldOfView) {
  Camera* cam = MakeCamera();
  Node* n = cam->node();
  // Half the view's height at depth 1. For a field of view of 90 degrees it is 1, so at depth 2
  // the top edge is 2 units up.
  float half = std::tan(GetParam().fov * kDeg2Rad / 2);
  Vector3 topRight = cam->ViewportToWorldPoint({1, 1, 2});
  // Projecting onto the camera's axes removes its position and rotation, so one expected value
  // serves all poses.
  Vector3 local{Vector3::Dot(topRight - n->position(), n->right()), Vector3::Dot(topRight - n->position(), n->up()),
                Vector3::Dot(topRight - n->position(), n->forward())};
  ExpectNear(local, {2 * half * cam->aspect(), 2 * half, 2}, 1e-4f);
  // Lower-left is (0, 0), and the screen scales the viewport by the pixel size.
  Vector3 sLowerLeft = cam->WorldToScreenPoint(cam->ViewportToWorldPoint({0, 0, 5}));
  ExpectNear(sLowerLeft, {0, 0, 5}, 1e-2f);
  Vector3 v = cam->WorldToViewportPoint(cam->ScreenToWorldPoint({GetParam().width * 0.25f, 0, 5}));
  ExpectNear(v, {0.25f, 0, 5}, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Poses, CameraConversions,
                         ::testing::Values(Pose{{0, 28, -14}, {50, 0, 0}, 60, 1080, 1920},
                                           Pose{{3, 10, -5}, {35, -20, 0}, 45, 540, 960},
                                           Pose{{0, 2, 0}, {89, 0, 0}, 90, 1920, 1080},
                                           Pose{{-4, 6, 12}, {30, 160, 5}, 60, 1080, 1920}));

TEST_F(EngineTest, MainCameraPrefersTheTaggedOneAndSkipsDisabled) {
  auto* a = Scene::CreateObject("A")->AddComponent<Camera>();
  auto* b = Scene::CreateObject("B")->AddComponent<Camera>();
  // Neither camera is tagged yet, and the one created first wins.
  EXPECT_EQ(Camera::main(), a);
  b->object()->tag = "MainCamera";
  EXPECT_EQ(Camera::main(), b);
  b->SetEnabled(false);
  EXPECT_EQ(Camera::main(), a);
  // b is still disabled, so no camera is left to choose.
  a->object()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  b->SetEnabled(true);
  EXPECT_EQ(Camera::main(), b);
  Scene::Destroy(b->object());
  // No frame runs in this test, so the destruction is flushed by hand before main is asked again.
  Scene::FlushDestroyed();
  EXPECT_EQ(Camera::main(), nullptr);
  a->object()->SetActive(true);
  EXPECT_EQ(Camera::main(), a);
}
}  // namespace

}  // namespace volley
