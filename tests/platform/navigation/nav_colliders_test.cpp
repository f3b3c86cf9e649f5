// The surface reading the physics module's colliders.
#include <gtest/gtest.h>

#include "nav_support.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace volley {

namespace {

// Boxes must be placed before Build, and FloorAt works only after it, since it queries the
// finished mesh.
class NavColliders : public NavTest {
 protected:
  SceneObject* BoxAt(const char* name, Vector3 at, Vector3 size) {
    SceneObject* o = Scene::CreateObject(name);
    o->node()->SetPosition(at);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
  }
  // Whether the mesh has a floor near height `y` over (x, z).
  bool FloorAt(float x, float y, float z) {
    // The height check keeps a roof from passing as ground: over a box 2 high, the roof is out of
    // reach from y = 0.
    Vector3 p;
    return server->mesh()->SamplePosition(Vector3(x, y, z), 0.3f, p) && std::fabs(p.y - y) < 0.3f;
  }
};

TEST_F(NavColliders, GroundAndCastleCollidersMakeTheField) {
  BoxAt("Ground", Vector3(0, -0.5f, 20), Vector3(40, 1, 80));
  // Centred at y = 3 and 6 high, so it stands on the ground. The turn below makes the build honour
  // the collider's rotation.
  SceneObject* castle = BoxAt("Castle", Vector3(0, 3, -5), Vector3(8, 6, 4));
  castle->node()->SetEulerAngles(Vector3(0, 30, 0));
  ASSERT_TRUE(Build());
  EXPECT_TRUE(FloorAt(0, 0, 20));
  EXPECT_FALSE(FloorAt(0, 0, -5)) << "walkable inside the castle";
  EXPECT_TRUE(FloorAt(-15, 0, -5));
  auto path = server->mesh()->FindPath(Vector3(0, 0, -12), Vector3(0, 0, 2));
  // Two points would be a straight line; a third means that the path bends.
  ASSERT_GE(path.size(), 3u) << "a straight line through the castle";
}

TEST_F(NavColliders, MovingBodiesTriggersAndDisabledCollidersAreNotGround) {
  BoxAt("Ground", Vector3(0, -0.5f, 0), Vector3(30, 1, 30));
  struct Case {
    const char* name;
    Vector3 at;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*setup)(SceneObject*);
    bool blocks;
  } cases[] = {
      {"static", {-8, 1, -8}, [](SceneObject*) {}, true},
      {"kinematic", {8, 1, -8}, [](SceneObject* o) { o->AddComponent<RigidBody>()->SetKinematic(true); }, true},
      {"simulated",
       {-8, 1, 8},
       [](SceneObject* o) {
         auto* b = o->AddComponent<RigidBody>();
         b->SetKinematic(false);
         b->SetUseGravity(false);
       },
       false},
      {"trigger", {8, 1, 8}, [](SceneObject* o) { o->GetComponent<BoxCollider>()->SetTrigger(true); }, false},
      {"disabled", {0, 1, 8}, [](SceneObject* o) { o->GetComponent<BoxCollider>()->SetEnabled(false); }, false},
  };
  // Setup comes before the build, so the bodies, triggers and disabled states are in place when
  // colliders are gathered.
  for (auto& c : cases) c.setup(BoxAt(c.name, c.at, Vector3(4, 2, 4)));
  ASSERT_TRUE(Build());
  // The boxes stand clear of one another, so each answer depends on one collider alone.
  for (auto& c : cases) EXPECT_EQ(FloorAt(c.at.x, 0, c.at.z), !c.blocks) << c.name;
}

}  // namespace

}  // namespace volley
