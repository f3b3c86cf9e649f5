/*
 * Tests how a level is dressed: whether a bomb falls and where, which castle and ground colour a
 * level gets, and when the navigation mesh is built. Dress takes the bomb's chance as an argument,
 * so most bomb tests force the outcome, while Place runs a whole level with its own random draw.
 * Objects made from templates that carry a PlacementProbe are recorded in one shared list, which
 * has to be cleared when Dress runs repeatedly in the same test. A Rebuild calls for AddCamera
 * again where a bomb is wanted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "flow/game_controller.h"
#include "level/level_manager.h"
#include "level/level_test_support.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/nav_mesh_source.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_server.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"

namespace volley {

namespace {

class LevelManagerTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    AddCamera();
  }
  // The game's view: behind and above the archers, looking down the field.
  void AddCamera() {
    // Besides the camera this sets the manager's bomb template, so the tests that need a bomb get
    // both from one call.
    SceneObject* cam = Scene::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->node()->SetPosition({0, 28, -14});
    cam->node()->SetEulerAngles({50, 0, 0});
    cam->AddComponent<Camera>()->fieldOfView = 60;
    lm->bomb = Ref<SceneObject>(Template("units/bomb.json"));
  }
  std::vector<PlacementProbe::Made> Bombs() const { return Probes("bomb"); }
};

TEST_F(LevelManagerTest, ABombFallsOnlyAboveSevenTenths) {
  struct Case {
    float u;
    bool bomb;
  } cases[] = {{0.0f, false}, {0.7f, false}, {std::nextafter(0.7f, 1.0f), true}, {1.0f, true}};
  // The limit is strict: exactly 0.7 gives no bomb, and the very next float above it does.
  for (const Case& c : cases) {
    PlacementProbe::made().clear();
    lm->Dress(c.u);
    EXPECT_EQ(Bombs().size(), c.bomb ? 1u : 0u) << "u = " << c.u;
  }
}

TEST_F(LevelManagerTest, AboutThreeLevelsInTenGetABomb) {
  int bombs = 0;
  for (uint64_t seed = 1; seed <= 200; seed++) {
    Rebuild();
    AddCamera();
    // Seeding comes last before Place, so that nothing done while rebuilding uses up draws. With
    // fixed seeds the count is the same on every run.
    Random::Seed(seed);
    Place(1);
    bombs += static_cast<int>(Bombs().size());
  }
  // Three in ten of 200 levels is 60, with a standard deviation of about 6.5, so the limits leave
  // nearly four deviations on both sides.
  EXPECT_GT(bombs, 35);
  EXPECT_LT(bombs, 85);
}

TEST_F(LevelManagerTest, TheBombLandsWhereTheCameraLooksAndKeepsItsHeight) {
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  for (uint64_t seed : {3u, 17u, 99u, 1234u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    PlacementProbe::made().clear();
    Random::Seed(seed);
    // Draws the two numbers in advance and then seeds again, so Dress gets the same pair. This
    // holds only while Dress takes the viewport x first, then y, and draws nothing before them.
    float a = Random::value(), b = Random::value();
    Vector3 p = cam->ViewportToWorldPoint({a, b, 10});
    Random::Seed(seed);
    lm->Dress(1.0f);
    ASSERT_EQ(Bombs().size(), 1u);
    SceneObject* bomb = Bombs()[0].object;
    Vector3 at = bomb->node()->position();
    EXPECT_NEAR(at.x, p.x, 1e-4f);
    EXPECT_NEAR(at.y, 0.45f, 1e-6f) << "the template's height";
    // At the middle of the view the point 10 units ahead is 28 - 10 sin 50 = 20.3 high, so the
    // bomb lies at z = 20.3. The edges of the view add or take about 3.7, which stays within 12 to
    // 30.
    EXPECT_NEAR(at.z, p.y, 1e-4f) << "the camera point's height becomes the depth";
    EXPECT_EQ(bomb->parent(), nullptr);
    // Between the archers (z <= 0) and the enemies (z from about 38).
    EXPECT_GT(at.z, 12.0f);
    EXPECT_LT(at.z, 30.0f);
    EXPECT_LT(std::fabs(at.x), 8.0f);
  }
}

TEST_F(LevelManagerTest, CastleAndGroundColourCycleIndependently) {
  struct Case {
    int level;
    int castle;
    int colour;
  } cases[] = {{1, 0, 0}, {2, 1, 1}, {4, 3, 0}, {5, 0, 1}, {12, 3, 2}, {0, 3, 2}};
  // Three colours against four castles make the two cycles drift apart: level 5 is back at castle
  // 0 but uses colour 1, and level 12 gives 11 mod 4 = 3 and 11 mod 3 = 2.
  const Color colours[] = {{0.7f, 0.85f, 0.6f, 1}, {0.9f, 0.85f, 0.65f, 1}, {0.95f, 0.97f, 1, 1}};
  Material shared(Color::White());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level);
    Rebuild();
    lm->castles.clear();
    for (int i = 0; i < 4; i++) {
      SceneObject* t = Scene::templates().NewObject("Castle" + std::to_string(i));
      t->AddComponent<PlacementProbe>()->label = "castle" + std::to_string(i);
      // A different position and turn for each castle shows that the placed one keeps the pose of
      // its own template.
      t->node()->SetPosition({static_cast<float>(i), 0, -12.0f - i});
      t->node()->SetEulerAngles({0, 15.0f * i, 0});
      lm->castles.push_back(Ref<SceneObject>(t));
    }
    lm->groundColors.assign(std::begin(colours), std::end(colours));
    SceneObject* ground = Scene::CreateObject("Ground");
    auto* rend = ground->AddComponent<MeshRenderer>();
    rend->SetSharedMaterial(&shared);
    lm->groundRend = Ref<Renderer>(rend);
    Place(c.level);

    auto castles = PlacementProbe::made();
    ASSERT_EQ(castles.size(), 1u);
    EXPECT_EQ(castles[0].label, "castle" + std::to_string(c.castle));
    SceneObject* castle = castles[0].object;
    EXPECT_EQ(castle->parent(), lm->object());
    EXPECT_LT((castle->node()->position() - Vector3(static_cast<float>(c.castle), 0, -12.0f - c.castle)).SqrMagnitude(),
              1e-8f);
    EXPECT_EQ(castle->node()->rotation(), Quaternion::Euler(0, 15.0f * c.castle, 0));
    // The tint has to go to the renderer's own material, because a change to the shared one would
    // recolour whatever else uses it.
    EXPECT_EQ(rend->material()->color(), colours[c.colour]);
    EXPECT_EQ(shared.color(), Color::White()) << "the shared material was tinted";
  }
}

TEST_F(LevelManagerTest, TheMeshIsRebuiltAfterTheBombAndBeforeTheCastle) {
  SceneObject* field = Scene::CreateObject("Field");
  auto* ground = field->AddComponent<NavMeshSource>();
  ground->shape = NavSourceShape::Quad;
  // The field reaches from z = -30 to 70 and from x = -20 to 20, so bomb and castle both stand on
  // it.
  ground->size = {40, 0, 100};
  ground->center = {0, 0, 20};
  lm->navMesh = Ref<NavMeshSurface>(field->AddComponent<NavMeshSurface>());

  // Both stand on the field and are tall enough to cut a hole in it.
  SceneObject* bomb = Scene::templates().NewObject("Bomb");
  bomb->AddComponent<PlacementProbe>()->label = "bomb";
  bomb->AddComponent<NavMeshSource>()->size = {3, 6, 3};
  lm->bomb = Ref<SceneObject>(bomb);
  SceneObject* castle = Scene::templates().NewObject("Castle");
  castle->node()->SetPosition({0, 0, -8});
  castle->AddComponent<NavMeshSource>()->size = {6, 8, 4};
  lm->castles = {Ref<SceneObject>(castle)};

  lm->Dress(1.0f);
  NavigationServer* nav = NavigationServer::Get();
  ASSERT_NE(nav, nullptr);
  ASSERT_TRUE(nav->hasMesh());
  ASSERT_EQ(Bombs().size(), 1u);
  Vector3 b = Bombs()[0].object->node()->position();
  Vector3 out;
  // A hole under the bomb proves it stood there when the mesh was built, and solid ground at the
  // castle proves the castle came later. The last check, 5 units to the side of a bomb 3 wide,
  // rules out a mesh that is simply empty there.
  EXPECT_FALSE(nav->mesh()->SamplePosition({b.x, 0, b.z}, 0.5f, out)) << "the bomb is not in the mesh";
  EXPECT_TRUE(nav->mesh()->SamplePosition({0, 0, -8}, 0.5f, out)) << "the castle is in the mesh";
  EXPECT_TRUE(nav->mesh()->SamplePosition({b.x + 5, 0, b.z}, 0.5f, out)) << "the field beside the bomb";
}

}  // namespace

}  // namespace volley
