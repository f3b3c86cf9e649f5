/*
 * Plays the tutorial hints one frame at a time and compares the position or alpha they write with
 * values worked out from sine and cosine. A test makes an object under the canvas, adds the
 * component, sets its fields and only then runs frames, because frame 0 already shows the starting
 * state. The fixture keeps a running count of finished frames, which RunToFrame uses to reach an
 * absolute frame number. The load tests take another path: they parse JSON, build objects from it
 * and expect a ContentError.
 */
#include <gtest/gtest.h>

#include "hud/finger_path.h"
#include "hud/text_reminder_script.h"
#include "hud/x_drag_instruct.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/scene.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// Hints on a full-screen overlay canvas at the reference size, so one
// reference pixel is one screen pixel.
class HintTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::SetSize(1080, 1920);
    canvas = Scene::CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }
  SceneObject* Widget(const std::string& name) {
    SceneObject* o = Scene::CreateObject(name);
    o->node()->SetParent(canvas->node(), false);
    o->AddComponent<InterfaceRect>();
    return o;
  }
  // Runs until frame `index` (counted from 0) has had its every-frame moment.
  void RunToFrame(int index) {
    // Only the difference is run: after RunToFrame(0), RunToFrame(9) asks for 9 + 1 - 1 = 9 more
    // frames. Frame numbers must therefore not go down within a test, or the count passed to
    // Frames would be negative.
    Frames(index + 1 - done);
    done = index + 1;
  }

  SceneObject* canvas = nullptr;
  int done = 0;
};

TEST_F(HintTest, FingerTracesAFigureOfEightAroundItsStart) {
  SceneObject* o = Widget("Finger");
  auto* rect = o->GetComponent<InterfaceRect>();
  rect->SetWorldPosition(Vector3(300, 200, 0));
  auto* f = o->AddComponent<FingerPath>();
  // With these lengths x is 300 + 100 cos(a) and y is 200 + 50 sin(b). At the default speed a
  // gains 5 degrees a frame and b gains 10, so frame 9 gives 300 + 100 cos 45 = 370.71 and 200 +
  // 50 sin 90 = 250.
  f->xLength = 100;
  f->yLength = 50;
  struct Case {
    int frame;
    float x, y;
  };
  // The vertical angle runs twice as fast: frames 9 and 27 show it off the centre line.
  for (Case c : {Case{0, 400, 200}, Case{9, 370.7107f, 250}, Case{18, 300, 200}, Case{27, 229.2893f, 150},
                 Case{36, 200, 200}, Case{72, 400, 200}}) {
    RunToFrame(c.frame);
    Vector3 p = rect->position();
    EXPECT_NEAR(p.x, c.x, 0.01f) << "frame " << c.frame;
    EXPECT_NEAR(p.y, c.y, 0.01f) << "frame " << c.frame;
  }
}

TEST_F(HintTest, FingerStartsFromItsDesignerAngles) {
  SceneObject* o = Widget("Finger");
  auto* rect = o->GetComponent<InterfaceRect>();
  rect->SetWorldPosition(Vector3(300, 200, 0));
  auto* f = o->AddComponent<FingerPath>();
  f->xLength = 100;
  f->yLength = 50;
  // The speed is the cosine's step in degrees per frame, and the sine takes twice as much: nine
  // frames lead from 90 to 180 and from 45 to 225. Frame 0 must still show the angles set here, so
  // no step may be visible before frame 1.
  f->angleSpeed = 10;
  f->angleCos = 90;
  f->angleSin = 45;
  RunToFrame(0);
  EXPECT_NEAR(rect->position().x, 300, 0.01f);
  EXPECT_NEAR(rect->position().y, 200 + 50 * 0.70710678f, 0.01f);
  RunToFrame(9);  // cos at 180, sin at 225
  EXPECT_NEAR(rect->position().x, 200, 0.01f);
  EXPECT_NEAR(rect->position().y, 200 - 50 * 0.70710678f, 0.01f);
}

TEST_F(HintTest, DragHintSwingsTheAnchoredXOnly) {
  SceneObject* o = Widget("Drag");
  auto* rect = o->GetComponent<InterfaceRect>();
  // The x of 7 is no base for the swing, since frame 0 already puts x at 0. The y of 42 is
  // compared exactly because the hint must not write it at all.
  rect->anchoredPosition = Vector2(7, 42);
  auto* d = o->AddComponent<XDragInstruct>();
  d->left = -100;
  d->right = 100;
  struct Case {
    int frame;
    float x;
  };
  // The angle gains 3 degrees a frame and x follows its sine: frame 15 is 100 sin 45 = 70.71, and
  // 120 frames make one full swing.
  for (Case c : {Case{0, 0}, Case{15, 70.7107f}, Case{30, 100}, Case{60, 0}, Case{90, -100}, Case{120, 0}}) {
    RunToFrame(c.frame);
    EXPECT_NEAR(rect->anchoredPosition.x, c.x, 0.01f) << "frame " << c.frame;
    EXPECT_EQ(rect->anchoredPosition.y, 42) << "frame " << c.frame;
  }
}

TEST_F(HintTest, ReminderPulsesItsAlphaAndKeepsItsColour) {
  SceneObject* o = Widget("Reminder");
  auto* text = o->AddComponent<Text>();
  text->text = "Draw a line to shoot";
  text->color = Color(0.2f, 0.4f, 0.6f, 1);
  o->AddComponent<TextReminderScript>();
  struct Case {
    int frame;
    float alpha;
  };
  // Alpha is 0.5 + 0.5 sin(5 degrees * frame): frame 6 gives 0.5 + 0.5 * 0.5 = 0.75, and frame 54
  // is the low point at 270 degrees.
  for (Case c : {Case{0, 0.5f}, Case{6, 0.75f}, Case{18, 1}, Case{36, 0.5f}, Case{54, 0}, Case{72, 0.5f}}) {
    RunToFrame(c.frame);
    EXPECT_NEAR(text->color.a, c.alpha, 1e-5f) << "frame " << c.frame;
    EXPECT_EQ(text->color.r, 0.2f);
    EXPECT_EQ(text->color.g, 0.4f);
    EXPECT_EQ(text->color.b, 0.6f);
  }
}

TEST_F(HintTest, ReminderReadsItsColourOnceBeforeItsFirstFrame) {
  SceneObject* o = Widget("Reminder");
  auto* text = o->AddComponent<Text>();
  text->color = Color(1, 0, 0, 1);
  o->AddComponent<TextReminderScript>();
  RunToFrame(0);
  text->color = Color(0, 1, 0, 1);  // a later change is overwritten, not picked up
  RunToFrame(18);
  EXPECT_EQ(text->color.r, 1);
  EXPECT_EQ(text->color.g, 0);
  EXPECT_NEAR(text->color.a, 1, 1e-5f);
}

TEST_F(HintTest, HintsKeepMovingLongAfterAFullTurn) {
  SceneObject* o = Widget("Drag");
  auto* rect = o->GetComponent<InterfaceRect>();
  auto* d = o->AddComponent<XDragInstruct>();
  d->left = -100;
  d->right = 100;
  // At 3 degrees a frame, 6030 frames add up to 18090 degrees, which is 50 turns and 90 degrees.
  RunToFrame(120 * 50 + 30);  // fifty swings later, still at the right end on schedule
  EXPECT_NEAR(rect->anchoredPosition.x, 100, 0.01f);
  // The counter has to wrap into 0 to 360, with 360 itself excluded, instead of growing with the
  // frame count.
  EXPECT_GE(d->counter(), 0);
  EXPECT_LT(d->counter(), 360);
}

// Each hint needs a sibling to move; a scene without it does not load.
struct MissingSibling {
  const char* component;
  // Includes the article, because the test searches the message for this text followed by " on the
  // same object".
  const char* needs;
};
class HintLoadTest : public EngineTest, public ::testing::WithParamInterface<MissingSibling> {};

TEST_P(HintLoadTest, ComponentWithoutItsSiblingIsALoadError) {
  std::string text = std::string(R"({"objects": [
  {"name": "Panel", "children": [
    {"name": "Hint",
     "components": [{"type": ")") +
                     GetParam().component + R"("}]}]}]})";
  JsonDoc doc = ParseJson(text, "hints.json");
  try {
    BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    FAIL() << GetParam().component << " loaded without " << GetParam().needs;
  } catch (const ContentError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("hints.json:4"), std::string::npos) << m;
    EXPECT_NE(m.find("'Panel/Hint'"), std::string::npos) << m;
    EXPECT_NE(m.find(std::string("'") + GetParam().component + "'"), std::string::npos) << m;
    EXPECT_NE(m.find(std::string(GetParam().needs) + " on the same object"), std::string::npos) << m;
  }
}
// The component name becomes the test name, so it must be unique in this list and hold only
// characters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Hints, HintLoadTest,
                         ::testing::Values(MissingSibling{"FingerPath", "an InterfaceRect"},
                                           MissingSibling{"XDragInstruct", "an InterfaceRect"},
                                           MissingSibling{"TextReminderScript", "a Text"},
                                           MissingSibling{"ParticleManager", "a ParticleSystem"},
                                           MissingSibling{"DepthTexture", "a Camera"}),
                         [](const auto& info) { return std::string(info.param.component); });

}  // namespace

}  // namespace volley
