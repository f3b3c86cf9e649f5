#include <gtest/gtest.h>

#include "level/player_manager.h"

#include <cmath>

#include "flow/arrow_pool.h"
#include "flow/canvas_controller.h"
#include "flow/game_controller.h"
#include "flow/game_settings.h"
#include "flow_fixture.h"
#include "platform/audio/audio.h"
#include "platform/core/trace.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "platform/render/camera.h"

namespace volley {

namespace {

// The shipped game scene, as the app loads it.
class MainSceneTest : public FlowTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.contentDir = ShippedContentPath();
    return o;
  }
};

TEST_F(MainSceneTest, HoldsTheControllerManagersAndServices) {
  Launch();
  for (const char* name :
       {"GameController", "Haptics", "AnalyticsManager", "ArrowPool", "PlayerManager", "EnemyManager", "LevelManager",
        "DrawManager", "CanvasController", "Canvas", "Main Camera", "Ground"})
    EXPECT_NE(Scene::Find(name), nullptr) << name;
  GameController* gc = GameController::Ins();
  EXPECT_EQ(gc->object(), Scene::Find("GameController"));
  EXPECT_TRUE(gc->haptics);
  EXPECT_TRUE(gc->AM);
  EXPECT_TRUE(gc->AP);
  EXPECT_TRUE(gc->hitParticle);
  EXPECT_NE(gc->animalDeadMat, nullptr);
  // The pool made its twenty; every archer placed holds one of them.
  EXPECT_EQ(gc->AP->idleCount() + gc->PM->playerList.size(), 20u);
  EXPECT_FALSE(gc->PM->playerList.empty());
}

TEST_F(MainSceneTest, TheCameraLooksDownTheFieldFromBehindTheArchers) {
  Launch();
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 40);
  Vector3 f = cam->node()->forward();
  EXPECT_GT(f.z, 0);
  EXPECT_LT(cam->node()->position().z, 0);  // behind the archers
  // Both sides in view: the archers in the lower half, the enemies in the upper.
  Vector3 archers = cam->WorldToViewportPoint({0, 0, 0});
  Vector3 enemies = cam->WorldToViewportPoint({0, 0, 40});
  Vector3 farRow = cam->WorldToViewportPoint({8, 0, 46});  // the deepest row the pictures place
  EXPECT_GT(archers.y, 0.05f);
  EXPECT_LT(archers.y, 0.5f);
  EXPECT_GT(enemies.y, 0.5f);
  EXPECT_LT(farRow.y, 0.95f);
  EXPECT_LT(farRow.x, 1.0f);
  // A bomb falls at the height of a point 10 units in front of the camera,
  // taken as its depth: anywhere in the view it lands between the two sides.
  for (float u : {0.0f, 0.5f, 1.0f})
    for (float v : {0.0f, 0.5f, 1.0f}) {
      Vector3 p = cam->ViewportToWorldPoint({u, v, 10});
      EXPECT_GT(p.y, 8.0f) << u << " " << v;
      EXPECT_LT(p.y, 35.0f) << u << " " << v;
    }
}

TEST_F(MainSceneTest, MenuTextsDoNotBlockTheFirstPressButTheSettingsControlDoes) {
  Launch();
  Frames(1);
  EXPECT_EQ(Obj("Canvas/LevelLabel")->GetComponent<Text>()->text, "LEVEL 1");
  EXPECT_TRUE(Obj("Canvas/Settings/Off")->activeSelf());
  // The settings control in the top-right corner toggles and keeps the menu.
  TapNextFrame(Vector2{1080 - 40 - 75, 1920 - 50 - 75});
  EXPECT_TRUE(GameController::Vibration);
  EXPECT_FALSE(Obj("Canvas/Settings/Off")->activeSelf());
  EXPECT_TRUE(GameController::IsStarting());
  // "TAP TO PLAY" itself starts the game.
  TapNextFrame(Vector2{540, 960 - 420});
  EXPECT_TRUE(GameController::IsPlaying());
  EXPECT_TRUE(Obj("Canvas/PanelHUD")->activeSelf());
  EXPECT_FALSE(Obj("Canvas/PanelMenu")->activeSelf());
}

TEST_F(MainSceneTest, BothEndPanelsCarryARetryButton) {
  Launch();
  Play();
  Frames(1);
  GameController::Ins()->LevelComplete();
  Frames(1);
  int loads = Scene::loadCount();
  TapNextFrame(Vector2{540, 960 - 120});
  EXPECT_EQ(Scene::loadCount(), loads + 1);
  EXPECT_EQ(GameController::Level, 2);
  Play();
  Frames(1);
  GameController::Ins()->GameOver();
  Frames(1);
  TapNextFrame(Vector2{540, 960 - 120});
  EXPECT_EQ(Scene::loadCount(), loads + 2);
  EXPECT_EQ(GameController::Level, 2);
}

TEST_F(MainSceneTest, TheSoundSwitchSitsBesideTheVibrationSwitchAndIsKeptForTheNextRun) {
  Launch();
  Frames(1);
  ScreenRect vib = Obj("Canvas/Settings")->GetComponent<InterfaceRect>()->screenRect();
  ScreenRect snd = Obj("Canvas/Sound")->GetComponent<InterfaceRect>()->screenRect();
  // Alike, in one row or one column, apart but near.
  EXPECT_FLOAT_EQ(snd.width, vib.width);
  EXPECT_FLOAT_EQ(snd.height, vib.height);
  if (snd.y == vib.y) {
    EXPECT_GT(std::fabs(snd.x - vib.x), vib.width);
    EXPECT_LT(std::fabs(snd.x - vib.x), vib.width + 60);
  } else {
    EXPECT_FLOAT_EQ(snd.x, vib.x);
    EXPECT_GT(std::fabs(snd.y - vib.y), vib.height);
    EXPECT_LT(std::fabs(snd.y - vib.y), vib.height + 60);
  }
  SceneObject* off = Obj("Canvas/Sound/Off");
  EXPECT_FALSE(off->activeSelf()) << "sound is on by default";

  const bool vibration = GameController::Vibration;
  Trace::ClearCaptured();
  TapNextFrame(snd.center());
  EXPECT_EQ(GameController::Vibration, vibration) << "the sound switch is not the vibration switch";
  EXPECT_FALSE(Audio::enabled());
  EXPECT_TRUE(off->activeSelf());
  EXPECT_EQ(Store::GetInt("Sound", 99), 0);
  EXPECT_TRUE(GameController::IsStarting()) << "the switch is not a press on the field";
  EXPECT_TRUE(TraceEvents("sound").empty()) << "switched off, the click is not heard";

  Restart();
  Launch();
  Frames(1);
  EXPECT_TRUE(Obj("Canvas/Sound/Off")->activeSelf());
  EXPECT_TRUE(Audio::silent());
  Trace::ClearCaptured();
  TapNextFrame(snd.center());
  EXPECT_TRUE(Audio::enabled());
  EXPECT_FALSE(Obj("Canvas/Sound/Off")->activeSelf());
  EXPECT_EQ(Store::GetInt("Sound", 99), 1);
  std::vector<std::string> heard;
  for (const Json& s : TraceEvents("sound")) heard.push_back(s["name"]);
  EXPECT_EQ(heard, (std::vector<std::string>{"ambience_meadow", "switch"})) << "the field and the click come back";
}

// A phone turned, or a browser window resized, while a level is played.
TEST_F(MainSceneTest, TheStageFollowsTheScreenAndComesBackExactly) {
  Launch();
  Play();
  Frames(1);
  Camera* cam = Camera::main();
  Canvas* canvas = Obj("Canvas")->GetComponent<Canvas>();
  ASSERT_NE(cam, nullptr);
  const float fov = cam->fieldOfView, match = canvas->match;
  const float stageHalfWidth = std::tan(fov * kDeg2Rad * 0.5f) * 1080 / 1920;
  struct Case {
    int w, h;
    float interfaceScale;
  };
  for (Case c : {Case{1080, 2400, 1}, Case{1440, 3200, 1440.0f / 1080}, Case{2048, 1536, 1536.0f / 1920},
                 Case{1536, 2048, 2048.0f / 1920}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::SetSize(c.w, c.h);
    Frames(1);
    // The stage keeps its width on a taller screen and its height on a wider one.
    float halfHeight = std::tan(cam->fieldOfView * kDeg2Rad * 0.5f);
    float halfWidth = halfHeight * static_cast<float>(c.w) / static_cast<float>(c.h);
    EXPECT_GE(halfWidth, stageHalfWidth * 0.999f);
    EXPECT_GE(cam->fieldOfView, fov);
    EXPECT_TRUE(std::fabs(halfWidth - stageHalfWidth) < 1e-4f || cam->fieldOfView == fov);
    EXPECT_NEAR(canvas->scaleFactor(), c.interfaceScale, 1e-4f);
  }
  Screen::SetSize(1080, 1920);
  Frames(1);
  EXPECT_EQ(cam->fieldOfView, fov);
  EXPECT_EQ(canvas->match, match);
}

}  // namespace

}  // namespace volley
