/*
 * Builds units whose bodies are drawn as primitive parts hung on bone nodes, and checks where the
 * parts land, what colour they take and how malformed part lists are refused. The unit tests
 * launch the engine, run a frame, then place a template or parse inline JSON, and read the
 * renderer from the unit's first child. The crowd test turns on offscreen drawing and reads the
 * render server's counters, so it needs a frame between changing the scene and measuring it.
 */
#include <gtest/gtest.h>

#include "platform/core/content_json.h"
#include "platform/render/body_renderer.h"
#include "platform/render/render_server.h"
#include "shooting_fixture.h"

namespace volley {

namespace {

class BodyTest : public ShootingTest {
 protected:
  void SetUp() override {
    ShootingTest::SetUp();
    Launch();
    Frames(1);
  }
  // Relies on the body being the unit's first child; a template that puts another child in front
  // breaks the tests that use this.
  static BodyRenderer* BodyOf(SceneObject* unit) {
    return unit->node()->GetChild(0)->object()->GetComponent<BodyRenderer>();
  }
  // Load errors quote the name given to ParseJson, and the bad-body cases search the message for
  // it.
  static std::vector<SceneObject*> Build(const std::string& text) {
    JsonDoc doc = ParseJson(text, "bodies.json");
    return BuildObjects(doc, doc.root["objects"], "/objects", Scene::templates());
  }
};

TEST_F(BodyTest, PartsRideTheirBonesAndTheBoundsCoverThem) {
  SceneObject* unit = Place(Content::LoadTemplate("units/humanoid.json"), {3, 0, 5}, "Unit");
  BodyRenderer* body = BodyOf(unit);
  ASSERT_TRUE(body);
  ASSERT_GE(body->parts.size(), 6u);
  Bounds b = body->bounds();
  // About 1.8 tall, standing on the ground where it was placed.
  EXPECT_NEAR(b.min().y, 0, 0.05f);
  EXPECT_NEAR(b.max().y, 1.8f, 0.1f);
  EXPECT_TRUE(b.Contains({3, 0.9f, 5}));
  Node* head = unit->node()->Find("Hips/Spine/Chest/Head");
  ASSERT_TRUE(head);
  // Starts at the part count, meaning not found, so the assertion after the loop fails if no part
  // hangs on the head.
  size_t headPart = body->parts.size();
  for (size_t i = 0; i < body->parts.size(); i++)
    if (body->PartBone(i) == head) headPart = i;
  ASSERT_LT(headPart, body->parts.size());
  Vector3 before = body->PartMatrix(headPart).MultiplyPoint3x4(Vector3::Zero());
  // A local lift of 1 shows as a world lift of 1 only while the bones above the head keep the y
  // axis upright and unscaled in this pose.
  head->SetLocalPosition(head->localPosition() + Vector3{0, 1, 0});
  Vector3 raised = before + Vector3{0, 1, 0};
  EXPECT_EQ(body->PartMatrix(headPart).MultiplyPoint3x4(Vector3::Zero()), raised);
  // The head carries the top of the box, so the top goes from about 1.8 to 2.8. Bounds remembered
  // from the first call would miss the move.
  EXPECT_NEAR(body->bounds().max().y, b.max().y + 1, 1e-3f);
}

TEST_F(BodyTest, EachCopyDrawsOnItsOwnBones) {
  SceneObject* tmpl = Content::LoadTemplate("units/humanoid.json");
  SceneObject* a = Place(tmpl, {0, 0, 0}, "A");
  SceneObject* b = Place(tmpl, {4, 0, 0}, "B");
  // Taken before A moves: if the two copies shared bones, lifting A's hips would change this
  // matrix.
  Matrix4 bBefore = BodyOf(b)->PartMatrix(0);
  a->node()->Find("Hips")->SetLocalPosition({0, 3, 0});
  for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(BodyOf(b)->PartMatrix(0).m[k], bBefore.m[k]);
  EXPECT_EQ(BodyOf(a)->PartBone(0), a->node()->Find("Hips"));
  EXPECT_EQ(BodyOf(b)->PartBone(0), b->node()->Find("Hips"));
}

TEST_F(BodyTest, OneOverrideTintsEveryPartAndKeepsTheirShades) {
  Player* p = PlaceArcher({0, 0, 0}, "A0");
  auto* body = static_cast<BodyRenderer*>(p->bodyRenderer());
  // Death sets one override colour, which each part multiplies by its own tint: an override of 0.8
  // on a tint of 0.5 draws 0.4.
  p->Dead();
  for (size_t i = 0; i < body->parts.size(); i++) {
    Color t = body->parts[i].tint, c = body->PartColor(i);
    EXPECT_FLOAT_EQ(c.r, p->deadColor.r * t.r) << i;
    EXPECT_FLOAT_EQ(c.g, p->deadColor.g * t.g) << i;
    EXPECT_FLOAT_EQ(c.b, p->deadColor.b * t.b) << i;
  }
}

struct BadBody {
  const char* name;
  const char* part;
  const char* expected;
};

class BadBodies : public BodyTest, public ::testing::WithParamInterface<BadBody> {};

TEST_P(BadBodies, NameTheFileLineAndPart) {
  // The faulty part goes in second, behind a good one, so the index in the error must be 1 for
  // negative_size to pass.
  std::string text = std::string(R"({"objects": [{"name": "Unit", "children": [
    {"name": "Body", "components": [{"type": "BodyRenderer", "parts": [
      {"bone": "Hips", "mesh": "box"},
      )") + GetParam().part +
                     R"(]}]},
    {"name": "Hips", "children": [{"name": "Spine"}]}]}]})";
  try {
    // Reached only when nothing was thrown; without it a loader that accepted the bad part would
    // pass.
    Build(text);
    FAIL() << "loaded a body with " << GetParam().name;
  } catch (const ContentError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("bodies.json:"), std::string::npos) << what;
    // The closing quote is left off so that a longer path, with an index or key after parts,
    // matches too.
    EXPECT_NE(what.find("field 'parts"), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().expected), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBodies,
    ::testing::Values(BadBody{"unknown_bone", R"({"bone": "Hips/Neck", "mesh": "sphere"})", "no 'Hips/Neck'"},
                      BadBody{"negative_size", R"({"bone": "Hips/Spine", "size": [0.2, -1, 0.2]})", "part 1"},
                      BadBody{"unknown_mesh", R"({"bone": "Hips", "mesh": "teapot"})", "teapot"},
                      BadBody{"unknown_key", R"({"bone": "Hips", "colour": [1, 0, 0]})", "colour"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, AGoodBodyLoads) {
  std::vector<SceneObject*> made = Build(R"({"objects": [{"name": "Unit", "children": [
    {"name": "Body", "components": [{"type": "BodyRenderer", "parts": [
      {"bone": "Hips/Spine", "mesh": "capsule", "position": [0, 0.2, 0], "rotation": [0, 0, 90], "size": [0.1, 0.2, 0.1],
       "tint": [0.5, 0.5, 0.5, 1]}, {"bone": "", "mesh": "box"}]}]},
    {"name": "Hips", "children": [{"name": "Spine"}]}]}]})");
  ASSERT_FALSE(made.empty());
  auto* body = made[0]->node()->GetChild(0)->object()->GetComponent<BodyRenderer>();
  ASSERT_EQ(body->parts.size(), 2u);
  EXPECT_EQ(body->parts[0].mesh, PrimitiveType::Capsule);
  EXPECT_EQ(body->parts[0].rotation, Quaternion::Euler(0, 0, 90));
  // An empty bone path means the unit's own node.
  EXPECT_EQ(body->PartBone(1), made[0]->node());
}

// Drawing: a crowd of bodies joins the instanced batches of its primitives.
class CrowdDraw : public ShootingTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = ShootingTest::Options();
    o.offscreen = true;
    o.screenWidth = 270;
    o.screenHeight = 480;
    return o;
  }
};

TEST_F(CrowdDraw, TwoHundredArchersStayUnderAHundredDrawCalls) {
  RenderServer* server = engine->GetServer<RenderServer>();
  ASSERT_NE(server, nullptr) << "offscreen drawing needs Mesa's EGL";
  Launch();
  Frames(1);
  std::vector<Player*> squad;
  // Twenty columns 1.2 apart and ten rows 1.5 apart. Archer 47 is in column 7, row 2, so it stands
  // at x = 7 * 1.2 - 12 = -3.6 and z = 3.
  for (int i = 0; i < 200; i++)
    squad.push_back(PlaceArcher({static_cast<float>(i % 20) * 1.2f - 12, 0, static_cast<float>(i / 20) * 1.5f},
                                "A" + std::to_string(i)));
  // Kills 67 of the 200, so overridden and plain colours are mixed in the measured frame.
  for (int i = 0; i < 200; i += 3) squad[static_cast<size_t>(i)]->Dead();
  Frames(1);
  int parts = 0;
  for (Player* p : squad) parts += static_cast<int>(static_cast<BodyRenderer*>(p->bodyRenderer())->parts.size());
  // A lower bound, because other things in the scene, such as arrows, may add instances of their
  // own.
  EXPECT_GE(server->lastFrameStats().instances, parts);
  // Even one call per archer would need 200, so the limit holds only if parts of different archers
  // share batches.
  EXPECT_LE(server->drawCallsLastFrame(), 100);
  std::printf("200 archers: %d instances, %d draw calls\n", server->lastFrameStats().instances,
              server->drawCallsLastFrame());
}

}  // namespace

}  // namespace volley
