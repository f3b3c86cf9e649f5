/*
 * Plays floating texts through PlusPointScript and checks positions, colours, labels and the count
 * of running routines as frames pass. SetUp places a camera; Make then builds a canvas, a holder
 * with n text children and the script, filling rects and texts in child order. A test calls
 * PlayRiseString with a world point, steps Frames and compares the text with ScreenOf, which
 * projects the same point through that camera. Make has to run before pp, rects or texts are used.
 */
#include <gtest/gtest.h>

#include "hud/plus_point_script.h"
#include "platform/core/scene.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "platform/render/camera.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class PlusPointTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::SetSize(1080, 1920);
    SceneObject* camObj = Scene::CreateObject("Main Camera");
    camObj->tag = "MainCamera";
    cam = camObj->AddComponent<Camera>();
    camObj->node()->SetPosition(Vector3(0, 28, -14));
    camObj->node()->SetEulerAngles(Vector3(50, 0, 0));
  }
  // The floating-text object with `n` text children parked at (100, 150).
  void Make(int n) {
    SceneObject* canvas = Scene::CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* holder = Scene::CreateObject("PlusPoint");
    holder->node()->SetParent(canvas->node(), false);
    holder->AddComponent<InterfaceRect>();
    for (int i = 0; i < n; i++) {
      SceneObject* c = Scene::CreateObject("Plus" + std::to_string(i));
      c->node()->SetParent(holder->node(), false);
      auto* r = c->AddComponent<InterfaceRect>();
      // Rest places are 10 pixels apart, so child 2 waits at x = 120 and a text parked at the
      // first child's place can be told from one back at its own.
      r->SetWorldPosition(Vector3(100.0f + 10.0f * static_cast<float>(i), 150, 0));
      auto* t = c->AddComponent<Text>();
      t->color = Color(1, 0.9f, 0.2f, 0);  // parked texts are invisible
      rects.push_back(r);
      texts.push_back(t);
    }
    pp = holder->AddComponent<PlusPointScript>();
    Frames(1);
  }
  Vector3 ScreenOf(Vector3 world) const {
    Vector3 s = cam->WorldToScreenPoint(world);
    return Vector3(s.x, s.y, 0);
  }

  Camera* cam = nullptr;
  PlusPointScript* pp = nullptr;
  std::vector<InterfaceRect*> rects;
  std::vector<Text*> texts;
};

TEST_F(PlusPointTest, SuccessiveTextsTakeTheChildrenInTurn) {
  Make(3);
  EXPECT_EQ(pp->textCount(), 3);
  const char* labels[] = {"+1", "+2", "+3", "+4", "+5"};
  const int expected[] = {0, 1, 2, 0, 1};
  // Call 3 comes back to child 0 only 9 frames after its first run began, so a child is taken
  // again well within the 40 frames of a rise.
  for (int k = 0; k < 5; k++) {
    pp->PlayRiseString(Vector3(0, 0, 20), labels[k]);
    EXPECT_EQ(texts[expected[k]]->text, labels[k]) << "call " << k;
    EXPECT_EQ(texts[expected[k]]->color.a, 1) << "call " << k;
    Frames(3);
  }
  EXPECT_EQ(texts[2]->text, "+3");
}

// With a single child the next index wraps straight back to 0, so the counter reads 0 after each
// call, even with no frame in between.
TEST_F(PlusPointTest, OneChildServesEveryCall) {
  Make(1);
  for (const char* label : {"+1", "+2", "+3"}) {
    pp->PlayRiseString(Vector3(0, 0, 20), label);
    EXPECT_EQ(texts[0]->text, label);
    EXPECT_EQ(pp->counter(), 0);
  }
}

TEST_F(PlusPointTest, RisesFiveHundredPixelsEasingOutAndFadesInItsSecondHalf) {
  Make(2);
  Vector3 world(2, 0, 22);
  Vector3 s = ScreenOf(world);
  pp->PlayRiseString(world, "+1");
  // The first step runs inside the call.
  EXPECT_NEAR(rects[0]->position().x, s.x, 0.01f);
  // Each step covers 15% of the distance left: 500 * 0.15 = 75 pixels at once, then 425 * 0.15 =
  // 63.75 on the next frame.
  EXPECT_NEAR(rects[0]->position().y, s.y + 75, 0.01f);
  float remaining = 500 * 0.85f;
  for (int frame = 1; frame < 40; frame++) {
    Frames(1);
    remaining *= 0.85f;
    ASSERT_NEAR(rects[0]->position().y, s.y + 500 - remaining, 0.05f) << "frame " << frame;
    ASSERT_NEAR(rects[0]->position().x, s.x, 0.01f) << "frame " << frame;
    // The checks fit alpha = (40 - frame) / 20 capped at 1: full up to frame 20, 10 / 20 = 0.5 at
    // frame 30, 1 / 20 = 0.05 at frame 39.
    float alpha = texts[0]->color.a;
    if (frame < 20) {
      ASSERT_EQ(alpha, 1) << "frame " << frame;
    }
    if (frame == 30) {
      EXPECT_NEAR(alpha, 0.5f, 1e-5f);
    }
    if (frame == 39) {
      EXPECT_NEAR(alpha, 0.05f, 1e-5f);
    }
  }
  EXPECT_EQ(texts[0]->color.r, 1);
  EXPECT_EQ(texts[0]->color.g, 0.9f);
  // Then parked at the first child's rest position, keeping its last alpha.
  Frames(1);
  EXPECT_NEAR(rects[0]->position().x, 100, 0.01f);
  EXPECT_NEAR(rects[0]->position().y, 150, 0.01f);
  EXPECT_NEAR(texts[0]->color.a, 0.05f, 1e-5f);
  EXPECT_EQ(pp->runningRoutines(), 0u);
}

TEST_F(PlusPointTest, OverlappingRunsMoveTheirOwnTexts) {
  Make(3);
  Vector3 a(-4, 0, 20), b(4, 0, 30);
  pp->PlayRiseString(a, "+1");
  Frames(10);
  pp->PlayRiseString(b, "+2");
  Frames(30);  // the first has run its 40 frames and is parked
  EXPECT_NEAR(rects[0]->position().x, 100, 0.01f);
  EXPECT_NEAR(rects[1]->position().x, ScreenOf(b).x, 0.01f);
  // After 31 steps 500 * 0.85^31 is left, about 3 pixels, so the text is near 497.
  EXPECT_GT(rects[1]->position().y, ScreenOf(b).y + 490);
  Frames(10);
  EXPECT_NEAR(rects[1]->position().x, 100, 0.01f) << "every child parks at the first one's rest position";
  EXPECT_NEAR(rects[1]->position().y, 150, 0.01f);
  EXPECT_NEAR(rects[2]->position().x, 120, 0.01f) << "an unused child stays put";
}

TEST_F(PlusPointTest, AWidgetDestroyedMidRiseEndsItsRun) {
  Make(2);
  pp->PlayRiseString(Vector3(0, 0, 20), "+1");
  Frames(5);
  Scene::Destroy(texts[0]->object());
  // Longer than the rise had left, so a routine still counted here would be one that lingers on a
  // lost widget.
  Frames(40);
  EXPECT_EQ(pp->runningRoutines(), 0u);
}

// Make is not called, so Ins() has to create the object itself, and with no text children the
// counter has nothing to step through.
TEST_F(PlusPointTest, MadeOnDemandWithoutTextsItRaisesNothing) {
  PlusPointScript* made = PlusPointScript::Ins();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "PlusPointScript");
  Frames(1);
  made->PlayRiseString(Vector3(0, 0, 20), "+1");
  Frames(1);
  EXPECT_EQ(made->runningRoutines(), 0u);
  EXPECT_EQ(made->counter(), 0);
}

// A text seen under the level's label rises only to just under it, from
// wherever it starts: well below, close under or already behind the label.
TEST_F(PlusPointTest, TextsNeverRiseIntoTheRectangleAbove) {
  Make(1);
  SceneObject* label = Scene::CreateObject("Label");
  label->node()->SetParent(rects[0]->node()->parent()->parent(), false);
  auto* lr = label->AddComponent<InterfaceRect>();
  lr->sizeDelta = {700, 130};
  pp->below = {Ref<InterfaceRect>(lr)};
  Vector3 world(2, 0, 22);
  float sy = ScreenOf(world).y;
  // A full rise is 500 pixels and would pass the label in each case. At -40 the label's bottom is
  // already under the start point, so the text has to begin lower.
  for (float gap : {300.0f, 60.0f, -40.0f}) {
    SCOPED_TRACE(gap);
    lr->SetWorldPosition(Vector3(ScreenOf(world).x, sy + gap + 65, 0));  // the label's bottom at sy + gap
    float floor = lr->screenRect().y;
    pp->PlayRiseString(world, "+1");
    for (int frame = 0; frame < 40; frame++) {
      ScreenRect r = rects[0]->screenRect();
      ASSERT_LE(r.y + r.height, floor) << "frame " << frame;
      Frames(1);
    }
    Frames(1);
  }
}

TEST_F(PlusPointTest, ACutEndsEveryRiseAndHidesItsText) {
  Make(2);
  pp->PlayRiseString(Vector3(0, 0, 20), "+1");
  pp->PlayRiseString(Vector3(3, 0, 20), "+1");
  Frames(5);
  pp->Cut();
  EXPECT_EQ(pp->runningRoutines(), 0u);
  for (int i = 0; i < 2; i++) {
    // A rise that runs its course keeps alpha 0.05; a cut one has to go to 0.
    EXPECT_EQ(texts[i]->color.a, 0) << i;
    EXPECT_NEAR(rects[i]->position().y, 150, 0.01f) << i;
  }
}

}  // namespace

}  // namespace volley
