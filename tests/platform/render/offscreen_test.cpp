/*
 * Draws small scenes into an offscreen picture and checks pixel colours and draw statistics. Most
 * tests build the known scene, change part of it, run a frame, then save a screenshot and read it
 * back through Shot. The pixels to look at are found by projecting world points through the
 * scene's own camera, and the expected colours are the material's colour times the light worked
 * out by hand. Other tests count instances, draw calls and overlay calls, and the last one builds
 * an engine without any drawing at all.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/picture.h"
#include "platform/core/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/render_server.h"
#include "platform/render/renderer.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {
class OffscreenTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    // Starting from the base options keeps the rest of the fixture's setup; only the drawing mode
    // and the size change.
    EngineOptions o = EngineTest::Options();
    o.offscreen = true;
    o.screenWidth = 180;
    o.screenHeight = 320;
    return o;
  }
  void SetUp() override {
    // The base setup has to come first, because it creates the engine that is asked for the
    // server. A failed assertion in SetUp keeps the test body from running, so the tests use
    // server without checking it.
    EngineTest::SetUp();
    server = engine->GetServer<RenderServer>();
    ASSERT_NE(server, nullptr) << "offscreen drawing needs Mesa's EGL (scripts/setup installs it)";
  }
  // A red box on a green ground under a fixed camera, lit from straight above
  // so lit tops show their exact colour (ambient + light = 1). One ambient
  // colour both ways and no rim, so every face's colour is known.
  Camera* BuildKnownScene() {
    SceneObject* camObj = Scene::CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->node()->SetPosition({0, 6, -8});
    camObj->node()->LookAt({0, 0, 0});
    Camera* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 60;
    auto* settings = Scene::CreateObject("Settings")->AddComponent<RenderSettings>();
    settings->ambientColor = {0.25f, 0.25f, 0.25f, 1};
    settings->groundAmbientColor = settings->ambientColor;
    settings->rimStrength = 0;
    // Kept in the fixture so that a test can change the lighting after the scene is built.
    this->settings = settings;
    SceneObject* sun = Scene::CreateObject("Sun");
    // The light looks straight down, so the usual up vector would be parallel to its direction and
    // leave the roll undefined. Forward serves as the up hint instead.
    sun->node()->SetRotation(Quaternion::LookRotation(Vector3::Down(), Vector3::Forward()));
    Light* light = sun->AddComponent<Light>();
    light->intensity = 0.75f;
    SceneObject* ground = Scene::CreateObject("Ground");
    auto* g = ground->AddComponent<MeshRenderer>();
    // The plane mesh is 10 units wide at scale 1, so the ground runs from -5 to 5 in x and z.
    g->mesh = PrimitiveType::Plane;
    g->SetSharedMaterial(&green);
    SceneObject* box = Scene::CreateObject("Box");
    // With a size of 2 the box fills -1 to 1 in x and z and 0 to 2 in y. The tests rely on its top
    // at y = 2 and its front face at z = -1. Its mesh is left at the default, a box.
    box->node()->SetPosition({0, 1, 0});
    box->node()->SetLocalScale({2, 2, 2});
    auto* b = box->AddComponent<MeshRenderer>();
    b->SetSharedMaterial(&red);
    return cam;
  }
  Picture Shot() {
    // Repeated shots in one test overwrite the same file, so a picture has to be loaded before the
    // next one is taken, as happens here.
    std::string path = Files::Combine(dataDir, "shot.png");
    EXPECT_TRUE(server->SaveScreenshot(path));
    return Picture::LoadPng(path);
  }
  // Takes a projected point as it comes from the camera: x and y are cut down to whole pixels and
  // the depth is ignored. The tolerance is two and a half steps of an 8-bit channel, and alpha is
  // not compared.
  static void ExpectColor(const Picture& p, Vector3 screen, Color want, const char* what) {
    Color got = p.GetPixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
    EXPECT_NEAR(got.r, want.r, 2.5 / 255) << what;
    EXPECT_NEAR(got.g, want.g, 2.5 / 255) << what;
    EXPECT_NEAR(got.b, want.b, 2.5 / 255) << what;
  }
  RenderServer* server = nullptr;
  RenderSettings* settings = nullptr;
  // Renderers are handed the addresses of these materials, so they live as long as the fixture
  // rather than inside BuildKnownScene.
  Material red{Color{0.9f, 0.1f, 0.1f, 1}};
  Material green{Color{0.2f, 0.8f, 0.3f, 1}};
};

TEST_F(OffscreenTest, KnownSceneHasTheExpectedColoursAtKnownPixels) {
  Camera* cam = BuildKnownScene();
  Frames(1);
  Picture p = Shot();
  ASSERT_EQ(p.width(), 180);
  ASSERT_EQ(p.height(), 320);
  // Where the camera says the points are, the drawing has them.
  ExpectColor(p, cam->WorldToScreenPoint({0, 2, 0}), red.color(), "box top");
  ExpectColor(p, cam->WorldToScreenPoint({3, 0, 3}), green.color(), "ground right of the box");
  ExpectColor(p, cam->WorldToScreenPoint({-1.8f, 0, -2}), green.color(), "ground left, near");
  // The face towards the camera gets no direct light: ambient only.
  ExpectColor(p, cam->WorldToScreenPoint({0, 1, -1}), red.color() * 0.25f, "box front");
  // Beyond the ground's far edge: the sky, neither red nor green.
  Color sky = p.GetPixel(90, 318);
  // Rows count upwards, so row 318 is just below the top edge. Neither material has more than 0.3
  // blue, so a blue above 0.8 can't come from the box or the ground.
  EXPECT_GT(sky.b, sky.r);
  EXPECT_GT(sky.b, 0.8f);
}

TEST_F(OffscreenTest, PropertyOverrideShowsOnOneBoxOnly) {
  Camera* cam = BuildKnownScene();
  SceneObject* box2 = Scene::CreateObject("Box2");
  // At unit size, a centre at y = 0.5 puts the top at y = 1, where the colour is read below.
  box2->node()->SetPosition({-1.5f, 0.5f, 3});
  auto* b2 = box2->AddComponent<MeshRenderer>();
  b2->SetSharedMaterial(&red);
  // Both boxes use the red material; the override greys this renderer without touching what they
  // share.
  b2->SetPropertyOverride("_Color", {0.5f, 0.5f, 0.5f, 1});
  Frames(1);
  Picture p = Shot();
  ExpectColor(p, cam->WorldToScreenPoint({-1.5f, 1, 3}), {0.5f, 0.5f, 0.5f, 1}, "grey box top");
  ExpectColor(p, cam->WorldToScreenPoint({0, 2, 0}), red.color(), "red box top");
}

TEST_F(OffscreenTest, TwoHundredHumanoidsCostFewDrawCalls) {
  BuildKnownScene();
  const PrimitiveType parts[16] = {
      PrimitiveType::Box,     PrimitiveType::Box,     PrimitiveType::Sphere,   PrimitiveType::Capsule,
      PrimitiveType::Capsule, PrimitiveType::Capsule, PrimitiveType::Capsule,  PrimitiveType::Capsule,
      PrimitiveType::Capsule, PrimitiveType::Capsule, PrimitiveType::Capsule,  PrimitiveType::Box,
      PrimitiveType::Box,     PrimitiveType::Box,     PrimitiveType::Cylinder, PrimitiveType::Box};
  // The vector gets its full size at once because renderers keep pointers to its elements. Growing
  // it later could move them.
  std::vector<Material> colours(4);
  for (int i = 0; i < 4; i++) colours[static_cast<size_t>(i)].SetColor(Color::HSVToRGB(i * 0.25f, 0.5f, 0.9f));
  for (int u = 0; u < 200; u++) {
    SceneObject* root = Scene::CreateObject("Unit");
    // Twenty units to a row: unit 45 stands at x = 5 - 10 = -5 and z = 2.
    root->node()->SetPosition({static_cast<float>(u % 20) - 10, 0, static_cast<float>(u / 20)});
    for (int k = 0; k < 16; k++) {
      SceneObject* part = Scene::CreateObject("Part");
      part->node()->SetParent(root->node(), false);
      part->node()->SetLocalPosition({0, 0.1f * static_cast<float>(k), 0});
      part->node()->SetLocalScale({0.2f, 0.2f, 0.2f});
      auto* r = part->AddComponent<MeshRenderer>();
      r->mesh = parts[k];
      r->SetSharedMaterial(&colours[static_cast<size_t>(u % 4)]);
      // Every seventh unit is greyed, 29 units or 464 parts. If an override cost a draw call of
      // its own, these alone would break the limit of 100.
      if (u % 7 == 0) r->SetPropertyOverride("_Color", {0.5f, 0.5f, 0.5f, 1});
    }
  }
  Frames(1);
  // 200 units of 16 parts, plus the ground and the box of the known scene: 3202.
  EXPECT_EQ(server->lastFrameStats().instances, 200 * 16 + 2);
  EXPECT_LE(server->drawCallsLastFrame(), 100);
}

// Counts its calls and keeps the size passed to the latest one.
class RecordingPass : public OverlayPass {
 public:
  void DrawOverlay(int w, int h) override {
    calls++;
    width = w;
    height = h;
  }
  int calls = 0, width = 0, height = 0;
};

TEST_F(OffscreenTest, OverlayPassesRunAfterTheSceneUntilRemoved) {
  RecordingPass pass;
  server->AddOverlayPass(&pass);
  server->AddOverlayPass(&pass);  // once only
  Frames(2);
  // Two frames give two calls. Had the second AddOverlayPass counted, there would be four.
  EXPECT_EQ(pass.calls, 2);
  EXPECT_EQ(pass.width, 180);
  EXPECT_EQ(pass.height, 320);
  // The server was given only the address of a local object, so the pass is removed before it goes
  // out of scope.
  server->RemoveOverlayPass(&pass);
  Frames(1);
  EXPECT_EQ(pass.calls, 2);
}

TEST_F(OffscreenTest, LineIsDrawnWhereItsPointsAre) {
  Camera* cam = BuildKnownScene();
  auto* lr = Scene::CreateObject("Path")->AddComponent<LineRenderer>();
  lr->SetPositionCount(2);
  lr->SetPosition(0, {-2, 0.05f, -3});
  lr->SetPosition(1, {-2, 0.05f, -1});
  // The line covers x from about -2.2 to -1.8, so the second check at x = -1.4 falls well outside
  // it. Lying at y = 0.05 keeps it just above the ground.
  lr->startWidth = lr->endWidth = 0.4f;
  lr->SetColor({1, 1, 1, 1});
  Frames(1);
  Picture p = Shot();
  ExpectColor(p, cam->WorldToScreenPoint({-2, 0.05f, -2}), Color::White(), "on the line");
  ExpectColor(p, cam->WorldToScreenPoint({-1.4f, 0, -2}), green.color(), "beside the line");
}

TEST_F(OffscreenTest, ABoxShadowsTheGroundOnTheSideAwayFromTheSun) {
  // The sun comes down at 45 degrees travelling +x: the box's shadow covers
  // the ground from x = 1 to x = 3, and only the ambient light is left there.
  struct Case {
    Vector3 shadowSize;
    bool shadowed;
  };
  const Case cases[] = {{{90, 30, 120}, true}, {{0, 0, 0}, false}};
  Camera* cam = BuildKnownScene();
  Light::main()->node()->SetRotation(Quaternion::LookRotation(Vector3{1, -1, 0}.Normalized(), Vector3::Up()));
  for (const Case& c : cases) {
    // The scene stays the same for both cases. A shadow size of zero turns shadows off, and the
    // pixel behind the box then has to show the full sunlight.
    settings->shadowSize = c.shadowSize;
    Frames(1);
    Picture p = Shot();
    // Ground at 45 degrees to the sun gets cos 45 of the direct light: 0.25 + 0.75 * 0.707, about
    // 0.78. In shadow only 0.25 is left.
    float lit = 0.25f + 0.75f * std::sqrt(0.5f);
    ExpectColor(p, cam->WorldToScreenPoint({2, 0, 0.2f}), green.color() * (c.shadowed ? 0.25f : lit), "behind the box");
    ExpectColor(p, cam->WorldToScreenPoint({-2.5f, 0, 0.2f}), green.color() * lit, "on the sunny side");
    EXPECT_EQ(server->lastFrameStats().shadowDrawCalls, c.shadowed ? 2 : 0);  // ground and box cast
  }
}

TEST_F(OffscreenTest, FacesTheSunMissesTakeTheHemisphereFillAndARim) {
  Camera* cam = BuildKnownScene();
  // The mean of the two ambient colours is (0.4 + 0.1) / 2 = 0.25, so the front face keeps the
  // brightness it has in the plain scene.
  settings->ambientColor = {0.4f, 0.4f, 0.4f, 1};
  settings->groundAmbientColor = {0.1f, 0.1f, 0.1f, 1};
  Frames(1);
  Picture flat = Shot();
  // A wall halfway between up and down takes half of each.
  Vector3 front = cam->WorldToScreenPoint({0, 1, -1});
  ExpectColor(flat, front, red.color() * 0.25f, "box front, hemisphere only");
  Vector3 top = cam->WorldToScreenPoint({0, 2, 0});
  // The top faces the sky and takes all of its fill: 0.4 + 0.75 = 1.15. Red would be 0.9 * 1.15 =
  // 1.035 and clips at 1; the other channels reach 0.115.
  ExpectColor(flat, top, {1, 0.1f * 1.15f, 0.1f * 1.15f, 1}, "box top, red clipped");
  settings->rimStrength = 1;
  Frames(1);
  Picture rim = Shot();
  // The top is seen at a slant: (1 - cos)^3 of the sky fill is added, whatever the albedo.
  float view = 4.0f / std::sqrt(80.0f);
  // The camera is 4 above and 8 in front of the top's centre, so the cosine is 4 / 8.94 = 0.447.
  // The added light is 0.553 cubed times 0.4, about 0.068.
  float add = std::pow(1 - view, 3.0f) * 0.4f;
  Color a = flat.GetPixel(static_cast<int>(top.x), static_cast<int>(top.y));
  Color b = rim.GetPixel(static_cast<int>(top.x), static_cast<int>(top.y));
  // Red is clipped already and can't show the added light, so only green and blue are compared.
  EXPECT_NEAR(b.g - a.g, add, 3.0 / 255);
  EXPECT_NEAR(b.b - a.b, add, 3.0 / 255);
}

TEST_F(OffscreenTest, TheSkyRunsFromTheHorizonColourUpToTheTopColour) {
  SceneObject* camObj = Scene::CreateObject("Main Camera");
  camObj->tag = "MainCamera";
  camObj->AddComponent<Camera>();
  auto* sky = Scene::CreateObject("Settings")->AddComponent<RenderSettings>();
  sky->skyTopColor = {0.2f, 0.4f, 0.9f, 1};
  sky->skyHorizonColor = {0.9f, 0.8f, 0.7f, 1};
  // There is no mesh in this scene, so the sky fills the whole picture. Its middle should be the
  // mean of the two colours, (0.55, 0.6, 0.8).
  Frames(1);
  Picture p = Shot();
  ExpectColor(p, {90, 319, 0}, sky->skyTopColor, "top row");
  ExpectColor(p, {90, 0, 0}, sky->skyHorizonColor, "bottom row");
  // Halfway up, smoothstep is at one half.
  ExpectColor(p, {30, 160, 0}, Color::Lerp(sky->skyHorizonColor, sky->skyTopColor, 0.5f), "middle");
}

TEST_F(OffscreenTest, AFieldGroundHasTexturedGrassAndAChalkedBorder) {
  Camera* cam = BuildKnownScene();
  Material field(green.color());
  field.pattern = Pattern::Field;
  // Only the ground's material is swapped. Its base colour is the same green, so the changes in
  // brightness come from the pattern.
  Scene::Find("Ground")->GetComponent<MeshRenderer>()->SetSharedMaterial(&field);
  Frames(1);
  Picture p = Shot();
  // The plane's near edge is at z = -5: a darker band, then a light line.
  ExpectColor(p, cam->WorldToScreenPoint({0.3f, 0, -4.6f}), green.color() * 0.82f, "border band");
  // About one unit in from the edge. The brightest channel becomes 0.8 * 1.2 = 0.96, which is
  // still below clipping.
  ExpectColor(p, cam->WorldToScreenPoint({0.3f, 0, -3.97f}), green.color() * 1.2f, "chalk line");
  // Inside, the grass varies around its colour but stays near it.
  float lo = 1, hi = 0;
  for (int i = 0; i < 40; i++) {
    // The samples run from x = -2.5 to 2.18 along z = -2.5, inside the border and in front of the
    // box.
    Vector3 s = cam->WorldToScreenPoint({-2.5f + 0.12f * static_cast<float>(i), 0, -2.5f});
    // This ground is fully lit, so dividing by the material's green leaves only the pattern's own
    // factor.
    float g = p.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y)).g / green.color().g;
    lo = std::min(lo, g);
    hi = std::max(hi, g);
  }
  EXPECT_GT(hi - lo, 0.03f) << "no texture";
  // The lowest and highest factors are products of two variations, 0.97 * 0.92 and 1.04 * 1.06.
  // With the slack of 0.02 the range is about 0.87 to 1.12.
  EXPECT_GE(lo, 0.97f * 0.92f - 0.02f);
  EXPECT_LE(hi, 1.04f * 1.06f + 0.02f);
}

TEST_F(OffscreenTest, PropsOfOneShapeDrawInOneInstancedCallHoweverMany) {
  Camera* cam = BuildKnownScene();
  Frames(1);
  // The count for the ground and the box alone, which is what the rocks have to match.
  int bare = server->drawCallsLastFrame();
  Material stone{Color{0.5f, 0.45f, 0.4f, 1}};
  Material moss{Color{0.3f, 0.5f, 0.25f, 1}};
  std::vector<Vector3> spots;
  for (int n : {10, 40}) {
    // The second round starts at the rocks already placed, so it adds 30 to the first 10 and makes
    // 40 in all.
    for (int i = static_cast<int>(spots.size()); i < n; i++) {
      // Rock 23 stands at x = -1.2 and z = 3.6. A centre at y = 0.15 is half the height of 0.3, so
      // the rocks rest on the ground.
      Vector3 at{-3.0f + 0.6f * static_cast<float>(i % 10), 0.15f, 2.0f + 0.8f * static_cast<float>(i / 10)};
      spots.push_back(at);
      SceneObject* rock = Scene::CreateObject("Rock");
      rock->node()->SetPosition(at);
      rock->node()->SetLocalScale({0.4f, 0.3f, 0.4f});
      auto* r = rock->AddComponent<MeshRenderer>();
      r->mesh = PrimitiveType::Box;
      // Alternating the two materials shows that a different colour doesn't split the batch.
      r->SetSharedMaterial(i % 2 ? &moss : &stone);
    }
    Frames(1);
    // One more box batch's instances: no new call in either pass.
    EXPECT_EQ(server->drawCallsLastFrame(), bare) << n << " rocks";
    EXPECT_EQ(server->lastFrameStats().instances, 2 + n);
  }
  Picture p = Shot();
  // Rock 30 is even and so stone, rock 31 is odd and so moss. This shows that the colours stay
  // with their own instances inside the shared call.
  ExpectColor(p, cam->WorldToScreenPoint(spots[30] + Vector3{0, 0.15f, 0}), stone.color(), "a stone top");
  ExpectColor(p, cam->WorldToScreenPoint(spots[31] + Vector3{0, 0.15f, 0}), moss.color(), "a mossy top");
}

TEST(HeadlessRender, PureHeadlessRunsMakeNoDrawingServer) {
  EngineOptions o;
  o.headless = true;
  o.offscreen = false;
  o.echoLog = false;
  o.dataDir = MakeTempDir("render-headless");
  Engine e(o);
  EXPECT_EQ(e.GetServer<RenderServer>(), nullptr);
  // Both ways of finding the server give null, so code that asks for it has to cope with having
  // none in a headless run.
  EXPECT_EQ(RenderServer::Get(), nullptr);
}
}  // namespace

}  // namespace volley
