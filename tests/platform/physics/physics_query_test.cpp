/*
 * Checks the three spatial queries, rays, sphere overlap and closest point, against scenes whose
 * distances can be worked out by hand. The ray tests share one stack of colliders built in SetUp,
 * the overlap test puts a whole table of shapes around one sphere, and the closest-point test
 * builds a single shape per case. Closest point also serves as a cross-check: the overlap test
 * derives its expected list from it, and its own test compares it with a ray. Most queries run
 * without a physics step first, so new and switched-off colliders must be seen at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics_fixture.h"

namespace volley {

namespace {

std::vector<std::string> Names(const std::vector<Collider*>& cs) {
  std::vector<std::string> out;
  for (auto* c : cs) out.push_back(c->object()->name);
  return out;
}

// ---- rays ----

class RayTest : public PhysicsTest {
 protected:
  // The base SetUp has to run first, as the objects are created in the scene it prepares.
  // Everything but Aside is centred on the y axis, so one ray straight down from y = 12 passes
  // through the whole stack.
  void SetUp() override {
    PhysicsTest::SetUp();
    Box(Object("Floor", {0, 0, 0}), {4, 1, 4});  // top 0.5
    Box(Object("Crate", {0, 2, 0}), {1, 1, 1});  // top 2.5
    // A kinematic body whose capsule sits on a turned child, as limbs do.
    SceneObject* limb = Object("Limb", {0, 4, 0});
    Body(limb, true);
    // Object sets a world position after parenting, so the child sits at its parent's place, not 4
    // above it.
    SceneObject* rot = Object("Limb_ColliderRotator", {0, 4, 0}, limb);
    rot->node()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    auto* cap = rot->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.25f);
    cap->SetHeight(2);
    cap->SetDirection(0);                             // along the rotator's x: world y, top at 5
    Sphere(Object("Sensor", {0, 7, 0}), 0.5f, true);  // top 7.5
    // Lies above the rest of the stack, so a ray that failed to skip this layer would report it
    // first.
    Box(Object("Hidden", {0, 9, 0}), {1, 1, 1})->object()->layer = kIgnoreRaycastLayer;
    Box(Object("Aside", {3, 2, 0}), {1, 1, 1});
  }
};

TEST_F(RayTest, DownThroughStackedCollidersReturnsEveryHitNearestFirst) {
  auto hits = Physics::RaycastAll({0, 12, 0}, Vector3::Down());
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.collider->object()->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sensor", "Limb_ColliderRotator", "Crate", "Floor"}));
  const float tops[] = {7.5f, 5, 2.5f, 0.5f};
  // The comparison of names does not end the test on a mismatch, so the loop is bounded by both
  // lengths to keep its indexing valid.
  for (size_t i = 0; i < hits.size() && i < 4; i++) {
    EXPECT_NEAR(hits[i].point.y, tops[i], 1e-3f) << names[i];
    EXPECT_NEAR(hits[i].distance, 12 - tops[i], 1e-3f) << names[i];
    EXPECT_EQ(hits[i].normal, Vector3::Up()) << names[i];
    // The node is the collider's own, not that of the body above it: for the limb it is the turned
    // child.
    EXPECT_EQ(hits[i].node, hits[i].collider->node());
  }
}

TEST_F(RayTest, TriggersLengthAndDirectionAreHonoured) {
  auto noTriggers = Physics::RaycastAll({0, 12, 0}, Vector3::Down(), 1e30f, false);
  ASSERT_EQ(noTriggers.size(), 3u);
  EXPECT_EQ(noTriggers[0].collider->object()->name, "Limb_ColliderRotator");
  // Stops short of the crate.
  auto shortRay = Physics::RaycastAll({0, 12, 0}, Vector3::Down(), 9.0f);
  // Nine units down from 12 ends at y = 3. That takes in the tops at 7.5 and 5 but not the crate's
  // at 2.5.
  ASSERT_EQ(shortRay.size(), 2u);
  EXPECT_EQ(shortRay[1].collider->object()->name, "Limb_ColliderRotator");
  // Sideways from the left: the aside crate's face, direction not normalised.
  RaycastHit hit;
  // The ray runs from x = 10 towards negative x and meets the face at 3 + 0.5 = 3.5. If the
  // direction's length of 5 were taken as the reach, it would stop at x = 5 and miss. The crate
  // lies further along the same line, so this also checks that the nearest hit is the one
  // returned.
  ASSERT_TRUE(Physics::Raycast({10, 2, 0}, {-5, 0, 0}, hit));
  EXPECT_EQ(hit.collider->object()->name, "Aside");
  EXPECT_NEAR(hit.point.x, 3.5f, 1e-3f);
  EXPECT_EQ(hit.normal, Vector3::Right());
  // Nothing up there.
  EXPECT_FALSE(Physics::Raycast({0, 12, 0}, Vector3::Up(), hit));
}

// No step is run between the switches and the query, so the change must take effect at once.
TEST_F(RayTest, QueriesSeeOnlyEnabledCollidersOnActiveObjects) {
  Scene::Find("Crate")->GetComponent<Collider>()->SetEnabled(false);
  Scene::Find("Sensor")->SetActive(false);
  auto hits = Physics::RaycastAll({0, 12, 0}, Vector3::Down());
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.collider->object()->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Limb_ColliderRotator", "Floor"}));
}

TEST_F(RayTest, MovedStaticColliderIsFoundAtItsNewPlaceAfterTheStep) {
  Scene::Find("Crate")->node()->SetPosition({0, 3, 0});
  Step();
  // The moved crate spans y 2.5 to 3.5 and the limb's capsule 3 to 5, so the ray starts inside
  // both and reports neither. Had the crate stayed at its old place, its top at 2.5 would be the
  // first hit.
  auto hits = Physics::RaycastAll({0, 3.4f, 0}, Vector3::Down());
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].collider->object()->name, "Floor") << "ray starts inside the crate, so it is not hit";
  // This start is above the crate but still inside the capsule, which again goes unreported. The
  // ray ends at y = 2.9, so it reaches the crate's new top at 3.5 and would miss the old one at
  // 2.5.
  auto from = Physics::RaycastAll({0, 3.9f, 0}, Vector3::Down(), 1.0f);
  ASSERT_EQ(from.size(), 1u);
  EXPECT_EQ(from[0].collider->object()->name, "Crate");
  EXPECT_NEAR(from[0].point.y, 3.5f, 1e-3f);
}

// ---- sphere overlap ----

struct OverlapCase {
  const char* name;
  Vector3 position;
  int kind;  // 0 box 1, 1 sphere r 0.5, 2 capsule r 0.25 h 2 along x, 3 trigger box, 4 box on a kinematic body
  bool touches;
};

class OverlapTest : public PhysicsTest {};

// All the shapes stand in the scene together, so one query has to pick the touching ones out of
// the whole table. Most sit just inside or outside the radius: the sphere at y = 2.45 with radius
// 0.5 comes to 1.95 from the centre, the one at -2.55 only to 2.05.
TEST_F(OverlapTest, FindsExactlyTheCollidersTouchingTheSphere) {
  // The sphere: centre (0, 0, 0), radius 2.
  const OverlapCase cases[] = {
      {"BoxJustIn", {2.45f, 0, 0}, 0, true},      // near face at 1.95
      {"BoxJustOut", {-2.55f, 0, 0}, 0, false},   // near face at 2.05
      {"BoxCornerIn", {1.9f, 1.9f, 0}, 0, true},  // corner (1.4, 1.4) is 1.98 away
      {"BoxCornerOut", {2, 2, 0}, 0, false},      // corner (1.5, 1.5) is 2.12 away
      {"SphereIn", {0, 2.45f, 0}, 1, true},      {"SphereOut", {0, -2.55f, 0}, 1, false},
      {"CapsuleOut", {0, 0, 2.3f}, 2, false},     // lies along x: its side is 2.05 away
      {"CapsuleSideIn", {0, -1, 1.9f}, 2, true},  // side 1.90 away
      {"TriggerIn", {0, 0, -2.4f}, 3, true},     {"BodyIn", {-1.5f, -1.5f, 0}, 4, true},
      {"BodyOut", {-3, 3, 0}, 4, false},
  };
  for (const auto& c : cases) {
    SceneObject* o = Object(c.name, c.position);
    switch (c.kind) {
      case 0:
        Box(o, {1, 1, 1});
        break;
      case 1:
        Sphere(o, 0.5f);
        break;
      case 2: {
        auto* cap = o->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.25f);
        cap->SetHeight(2);
        cap->SetDirection(0);
        break;
      }
      case 3:
        Box(o, {1, 1, 1}, true);
        break;
      case 4:
        Box(o, {1, 1, 1});
        Body(o, true);
        break;
    }
  }
  // Filled in table order, which is also the order of creation. The vectors are compared element
  // by element, so OverlapSphere must return its colliders in that order too.
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // Worked out independently of the physics: distance from the centre to the shape.
    SceneObject* o = Scene::Find(c.name);
    float d = Vector3::Distance(o->GetComponent<Collider>()->ClosestPoint(Vector3::Zero()), Vector3::Zero());
    // The table's flag is checked against the computed distance, and the expected list then
    // follows the distance, so a wrong flag shows up here and not as a confusing list mismatch.
    EXPECT_EQ(d <= 2, c.touches) << c.name << " is " << d << " away";
    if (d <= 2) expected.push_back(c.name);
  }
  EXPECT_EQ(Names(Physics::OverlapSphere(Vector3::Zero(), 2)), expected);
  // Off colliders and inactive objects are not found; the ignore-rays layer is.
  Scene::Find("SphereIn")->GetComponent<Collider>()->SetEnabled(false);
  Scene::Find("TriggerIn")->SetActive(false);
  // BodyIn is not erased below: this layer hides a collider from rays but not from overlap
  // queries. That leaves BoxJustIn, BoxCornerIn, CapsuleSideIn and BodyIn.
  Scene::Find("BodyIn")->layer = kIgnoreRaycastLayer;
  expected.erase(std::remove(expected.begin(), expected.end(), "SphereIn"), expected.end());
  expected.erase(std::remove(expected.begin(), expected.end(), "TriggerIn"), expected.end());
  EXPECT_EQ(Names(Physics::OverlapSphere(Vector3::Zero(), 2)), expected);
}

// ---- closest point ----

struct ClosestCase {
  const char* name;
  int kind;  // 0 box, 1 sphere, 2 capsule
  Vector3 position, eulers, scale;
  Vector3 center, size;  // size: box size, or (radius, height, direction)
  // Equal to each other when the query point lies inside the shape, since the nearest point is
  // then the point itself.
  Vector3 query, expected;
};

class ClosestPointTest : public PhysicsTest, public ::testing::WithParamInterface<ClosestCase> {};

TEST_P(ClosestPointTest, NearestPointOnTheShape) {
  const ClosestCase& c = GetParam();
  SceneObject* o = Object("Shape", c.position);
  o->node()->SetRotation(Quaternion::Euler(c.eulers));
  o->node()->SetLocalScale(c.scale);
  Collider* col = nullptr;
  if (c.kind == 0) {
    auto* b = o->AddComponent<BoxCollider>();
    b->SetCenter(c.center);
    b->SetSize(c.size);
    col = b;
  } else if (c.kind == 1) {
    auto* s = o->AddComponent<SphereCollider>();
    s->SetCenter(c.center);
    s->SetRadius(c.size.x);
    col = s;
  } else {
    auto* k = o->AddComponent<CapsuleCollider>();
    k->SetCenter(c.center);
    k->SetRadius(c.size.x);
    k->SetHeight(c.size.y);
    // The direction travels in a float component, so it must be a whole number: 0, 1 or 2 for x, y
    // or z.
    k->SetDirection(static_cast<int>(c.size.z));
    col = k;
  }
  Vector3 got = col->ClosestPoint(c.query);
  EXPECT_NEAR(got.x, c.expected.x, 1e-4f);
  EXPECT_NEAR(got.y, c.expected.y, 1e-4f);
  EXPECT_NEAR(got.z, c.expected.z, 1e-4f);
  // The physics agrees: a ray from the query point towards the answer meets the shape there.
  if (c.query != c.expected) {
    Step();
    RaycastHit hit;
    // No part of the shape is closer than the expected point, so nothing can block the ray before
    // it gets there.
    ASSERT_TRUE(Physics::Raycast(c.query, c.expected - c.query, hit));
    EXPECT_NEAR(Vector3::Distance(hit.point, c.expected), 0, 0.02f);
  }
}

// Used by CapsuleEnd. Height 3 less two radii of 0.5 puts the end sphere's centre at z = 1. From
// there the query point is (2, 0, 4) away, a length of 2 * sqrt(5), and half a unit along that
// line is (k / 2, 0, k).
const float k = 1 / std::sqrt(5.0f);
// Scale applies to the offset as well as the size: in SphereScaledOffset the centre moves from y =
// 1 to 2 and the radius grows from 0.5 to 1, so the top is at 3. In BoxTurned the quarter turn
// lays the side of length 4 along z, which puts its face at z = 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosestPointTest,
    ::testing::Values(
        ClosestCase{"BoxFace", 0, {1, 0, 0}, {}, {1, 1, 1}, {}, {2, 2, 2}, {5, 0.5f, 0}, {2, 0.5f, 0}},
        ClosestCase{"BoxCorner", 0, {}, {}, {1, 1, 1}, {0, 1, 0}, {2, 2, 2}, {3, 3, 3}, {1, 2, 1}},
        ClosestCase{"BoxTurned", 0, {}, {0, 90, 0}, {1, 1, 1}, {}, {4, 1, 1}, {0, 0, 5}, {0, 0, 2}},
        ClosestCase{"BoxScaled", 0, {}, {}, {2, 1, 1}, {}, {1, 1, 1}, {3, 0, 0}, {1, 0, 0}},
        ClosestCase{"BoxInside", 0, {}, {}, {1, 1, 1}, {}, {2, 2, 2}, {0.2f, -0.3f, 0.1f}, {0.2f, -0.3f, 0.1f}},
        ClosestCase{"SphereScaledOffset", 1, {}, {}, {2, 2, 2}, {0, 1, 0}, {0.5f, 0, 0}, {0, 5, 0}, {0, 3, 0}},
        ClosestCase{"SphereInside", 1, {1, 1, 1}, {}, {1, 1, 1}, {}, {1, 0, 0}, {1.2f, 1, 1}, {1.2f, 1, 1}},
        ClosestCase{"CapsuleEnd", 2, {}, {}, {1, 1, 1}, {}, {0.5f, 3, 2}, {2, 0, 5}, {k / 2, 0, 1 + k}},
        ClosestCase{"CapsuleSide", 2, {}, {}, {1, 1, 1}, {}, {0.5f, 3, 1}, {3, 0.5f, 0}, {0.5f, 0.5f, 0}},
        ClosestCase{"CapsuleTurned", 2, {0, 1, 0}, {0, 0, 90}, {1, 1, 1}, {}, {0.25f, 2, 1}, {-4, 1, 0}, {-1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
