/*
 * Checks where a renderer's draw colour comes from: a shared material, a private copy made on
 * request, or a property override laid on top, with no change leaking to another renderer. Other
 * tests cover world bounds, reading materials from JSON, and building renderers from scene
 * content, including the wording and location in the errors. The fixture owns one material that
 * several renderers point to, and clears the cache of loaded materials after each of its tests.
 */
#include <gtest/gtest.h>

#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/files.h"
#include "platform/core/scene.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {
class RendererTest : public EngineTest {
 protected:
  // Fixture materials share paths with shipped ones; keep them out of later tests.
  void TearDown() override {
    Assets<Material>::Clear();
    EngineTest::TearDown();
  }
  MeshRenderer* Make(const char* name, Material* m) {
    auto* r = Scene::CreateObject(name)->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(m);
    return r;
  }
  // Renderers are given this material's address, so it belongs to the fixture and outlasts the
  // body of a test.
  Material shared{Color{0.2f, 0.4f, 0.6f, 1}};
};

TEST_F(RendererTest, PropertyOverrideChangesOneRendererOnly) {
  MeshRenderer* a = Make("A", &shared);
  MeshRenderer* b = Make("B", &shared);
  const Color dead{0.5f, 0.5f, 0.5f, 1};
  // Read, change, write back, as a death does.
  PropertyBlock block;
  // The read comes first so that the overrides already on the renderer are in the block that gets
  // written back.
  a->GetPropertyBlock(block);
  block.SetColor("_Color", dead);
  a->SetPropertyBlock(block);
  EXPECT_EQ(a->drawColor(), dead);
  EXPECT_EQ(b->drawColor(), shared.color());
  EXPECT_EQ(shared.color(), (Color{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(a->sharedMaterial(), &shared);
  // An override changes the drawn colour without making a private material, so the renderer can go
  // on sharing one.
  EXPECT_FALSE(a->hasOwnMaterial());
  // Other overrides survive a read-modify-write.
  a->SetPropertyOverride("_EmissionColor", Color::Red());
  // Reading again refills the block with the emission colour set since the last read; the old
  // contents don't have it.
  a->GetPropertyBlock(block);
  block.SetColor("_Color", Color::Blue());
  a->SetPropertyBlock(block);
  EXPECT_EQ(a->propertyBlock().GetColor("_EmissionColor"), Color::Red());
  // With the blue override gone, the colour comes from the material again.
  a->ClearPropertyOverrides();
  EXPECT_EQ(a->drawColor(), shared.color());
}

TEST(PropertyBlockTest, KeepsOneValueAPropertyWhateverTheOrderOfSetting) {
  PropertyBlock a, b;
  for (const char* p : {"_EmissionColor", "_Color", "_Tint"}) a.SetColor(p, Color::Red());
  // The order differs from a's, and _Color is set twice. The blocks must still be equal, with
  // three entries rather than four.
  for (const char* p : {"_Tint", "_Color", "_EmissionColor", "_Color"}) b.SetColor(p, Color::Red());
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.colors().size(), 3u);
  b.SetColor("_Color", Color::Blue());
  EXPECT_FALSE(a == b);
  EXPECT_EQ(b.GetColor("_Color"), Color::Blue());
  EXPECT_EQ(b.GetColor("_Tint"), Color::Red());
  EXPECT_FALSE(b.HasColor("_Alpha"));
  // A missing property reads as clear, so HasColor is needed to tell it from one that was set to
  // clear.
  EXPECT_EQ(b.GetColor("_Alpha"), Color::Clear());
}

TEST_F(RendererTest, MaterialMakesOneCopyAndSharedMaterialStaysShared) {
  MeshRenderer* a = Make("A", &shared);
  MeshRenderer* b = Make("B", &shared);
  // The first call makes the private copy and later calls return that same one, so a pointer to it
  // can be kept while the renderer uses it.
  Material* own = a->material();
  ASSERT_NE(own, &shared);
  EXPECT_EQ(a->material(), own);
  EXPECT_EQ(own->color(), shared.color());
  own->SetColor(Color::Green());
  EXPECT_EQ(a->drawColor(), Color::Green());
  EXPECT_EQ(b->drawColor(), shared.color());
  EXPECT_EQ(b->sharedMaterial(), &shared);
  EXPECT_EQ(shared.color(), (Color{0.2f, 0.4f, 0.6f, 1}));
  // Setting a shared material drops the copy.
  Material grey{Color{0.3f, 0.3f, 0.3f, 1}};
  // The private copy was green. Drawing grey shows that it no longer takes precedence over the
  // shared material.
  a->SetSharedMaterial(&grey);
  EXPECT_EQ(a->drawColor(), grey.color());
}

TEST_F(RendererTest, InstantiatedCopyGetsItsOwnMaterialCopy) {
  MeshRenderer* a = Make("A", &shared);
  // The original has its private copy before it is cloned. A clone that merely kept the same
  // pointer would turn the original red further down.
  a->material()->SetColor(Color::Green());
  SceneObject* copy = Scene::Instantiate(a->object(), Vector3{1, 0, 0}, Quaternion::Identity());
  auto* c = copy->GetComponent<MeshRenderer>();
  ASSERT_NE(c->material(), a->material());
  c->material()->SetColor(Color::Red());
  EXPECT_EQ(a->drawColor(), Color::Green());
  EXPECT_EQ(c->drawColor(), Color::Red());
}

TEST_F(RendererTest, BoundsFollowTheNodeScaleAndRotation) {
  struct Case {
    PrimitiveType mesh;
    Vector3 position, euler, scale;
    Vector3 expectedSize;
  };
  // Bounds are boxes along the world axes that enclose the turned and scaled mesh. A 2 by 1 by 4
  // box turned 90 degrees about y measures 4 by 1 by 2, and a cylinder 2 high laid on its side is
  // 2 wide. The plane is 10 across with no height, so a scale of 2 gives 20.
  const Case cases[] = {
      {PrimitiveType::Box, {1, 2, 3}, {0, 0, 0}, {2, 1, 4}, {2, 1, 4}},
      {PrimitiveType::Box, {0, 0, 0}, {0, 90, 0}, {2, 1, 4}, {4, 1, 2}},
      {PrimitiveType::Capsule, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 1}},
      {PrimitiveType::Plane, {0, 0, 0}, {0, 0, 0}, {2, 1, 2}, {20, 0, 20}},
      {PrimitiveType::Sphere, {5, 0, 0}, {0, 0, 0}, {2, 2, 2}, {2, 2, 2}},
      {PrimitiveType::Cylinder, {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SceneObject* o = Scene::CreateObject("R");
    o->node()->SetPosition(c.position);
    o->node()->SetRotation(Quaternion::Euler(c.euler));
    o->node()->SetLocalScale(c.scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = c.mesh;
    Bounds b = r->bounds();
    EXPECT_NEAR((b.center - c.position).Magnitude(), 0, 1e-4f);
    EXPECT_NEAR(b.size().x, c.expectedSize.x, 0.05f);
    EXPECT_NEAR(b.size().y, c.expectedSize.y, 0.05f);
    EXPECT_NEAR(b.size().z, c.expectedSize.z, 0.05f);
  }
}

TEST(MaterialFile, LoadsColourShadingAndNamedColours) {
  // The hex pair 80 is 128, so green is 128 / 255, about 0.502.
  auto m = Material::Parse(R"({"color": "#FF8000", "shading": "smooth", "transparent": true,
                                "colors": {"_EmissionColor": [0, 0.5, 1]}})",
                           "materials/x.json");
  EXPECT_NEAR(m->color().r, 1, 1e-6);
  EXPECT_NEAR(m->color().g, 128 / 255.0, 1e-3);
  EXPECT_EQ(m->shading, Shading::Smooth);
  EXPECT_TRUE(m->transparent);
  // The array has three numbers, and the missing alpha becomes 1.
  EXPECT_EQ(m->GetColor("_EmissionColor"), (Color{0, 0.5f, 1, 1}));
}

TEST(MaterialFile, BadValuesNameFileLineAndExpectation) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{\n\"color\": \"#GG0000\"}", "materials/bad.json:2: expected a colour"},
      {"{\n\"color\": [1, 2, 0]}", "materials/bad.json:2: expected a number in 0..1"},
      {"{\n\"shading\": \"glossy\"}", "expected \"flat\" or \"smooth\""},
      {"{\n\"colour\": \"#FF0000\"}", "unknown key 'colour'"},
      {"{\n\"transparent\": 1}", "expected true or false"},
      {"[1, 2]", "expected a material object"},
  };
  for (const Case& c : cases) {
    try {
      Material::Parse(c.text, "materials/bad.json");
      // Reached only if Parse did not throw. Without it, a bad value that was accepted would pass
      // the test.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST_F(RendererTest, DesignerFieldsLoadMaterialAndColourFromContent) {
  Files::SetContentPath(FixturePath("render/content"));
  // Materials are cached by path, so one loaded earlier from other content would be returned in
  // place of the fixture's file.
  Assets<Material>::Clear();
  JsonDoc doc = ParseJson(R"({"objects": [{"name": "Ground", "components": [
      {"type": "MeshRenderer", "mesh": "plane", "material": "materials/ground.json"}]},
      {"name": "Tinted", "components": [
      {"type": "MeshRenderer", "mesh": "capsule", "material": "materials/ground.json", "color": [0, 0, 1]}]}]})",
                          "scene.json");
  auto objs = BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  Scene::Awaken(objs, false);
  auto* ground = objs[0]->GetComponent<MeshRenderer>();
  auto* tinted = objs[1]->GetComponent<MeshRenderer>();
  EXPECT_EQ(ground->mesh, PrimitiveType::Plane);
  // Comparing pointers shows that the renderer uses the cached material itself, not an equal copy.
  EXPECT_EQ(ground->sharedMaterial(), Assets<Material>::Get("materials/ground.json"));
  EXPECT_NEAR(ground->drawColor().g, 0.8f, 1e-3);
  // The designer colour gives that renderer its own copy; the shared one stays.
  EXPECT_EQ(tinted->drawColor(), Color::Blue());
  // Both objects name the same file, and tinting one of them must leave the cached material's
  // green at 0.8.
  EXPECT_NEAR(Assets<Material>::Get("materials/ground.json")->color().g, 0.8f, 1e-3);
}

TEST_F(RendererTest, BadDesignerFieldsNameTheFieldAndTheExpectation) {
  Files::SetContentPath(FixturePath("render/content"));
  Assets<Material>::Clear();
  struct Case {
    const char* component;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"type": "MeshRenderer", "mesh": "cube"})", "one of box, sphere"},
      {R"({"type": "MeshRenderer", "material": "materials/none.json"})", "a readable material"},
      {R"({"type": "MeshRenderer", "material": "materials/broken.json"})", "materials/broken.json:1"},
      {R"({"type": "MeshRenderer", "material": 3})", "a material file"},
  };
  for (const Case& c : cases) {
    std::string text = std::string(R"({"objects": [{"name": "Ground", "components": [)") + c.component + "]}]}";
    JsonDoc doc = ParseJson(text, "scene.json");
    try {
      BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
      ADD_FAILURE() << "accepted " << c.component;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      // The scene's location has to appear as well as the cause. For the broken material, the
      // message therefore names both the material file and the scene that refers to it.
      EXPECT_NE(std::string(e.what()).find("scene.json:1"), std::string::npos) << e.what();
    }
  }
}
}  // namespace

}  // namespace volley
