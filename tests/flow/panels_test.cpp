/*
 * Checks that the panels follow the game state and that the vibration switch and level label agree
 * with the stored values. Some tests call the component methods directly, others go through a tap
 * or a restart, so both the logic and its wiring in the scene are covered.
 */
#include <gtest/gtest.h>

#include "flow/canvas_controller.h"
#include "flow/game_settings.h"
#include "flow_fixture.h"
#include "platform/interface/widgets.h"

namespace volley {

namespace {

using PanelsTest = FlowTest;

TEST_F(PanelsTest, EachStateShowsExactlyItsPanel) {
  Launch();
  CanvasController* cc = CanvasController::Ins();
  const std::vector<std::pair<GameState, const char*>> cases = {{GameState::STARTING, "Menu"},
                                                                {GameState::PLAYING, "HUD"},
                                                                {GameState::COMPLETE, "Complete"},
                                                                {GameState::GAMEOVER, "GameOver"},
                                                                {GameState::SETTINGS, nullptr}};
  for (auto& [state, shown] : cases) {
    GameController::State = state;
    cc->PanelControl();
    // The panels carry over from one case to the next, so one left showing fails here. SETTINGS
    // has a null name, which makes the expected value false for all four.
    for (SceneObject* p : {cc->PanelMenu.get(), cc->PanelHUD.get(), cc->PanelComplete.get(), cc->PanelGameOver.get()})
      EXPECT_EQ(p->activeSelf(), shown && p->name == shown) << GameStateName(state) << " " << p->name;
  }
}

TEST_F(PanelsTest, TheIndicatorShowsOnAFreshInstallAndTogglesAreStored) {
  Launch();
  Frames(1);
  SceneObject* off = Obj("Canvas/Settings/Off");
  GameSettings* settings = Obj("Canvas/Settings")->GetComponent<GameSettings>();
  EXPECT_TRUE(off->activeSelf());
  settings->VibrationToggle();
  EXPECT_TRUE(GameController::Vibration);
  EXPECT_FALSE(off->activeSelf());
  // The fallback 99 tells a missing key from a stored 0 or 1.
  EXPECT_EQ(Store::GetInt("Vibration", 99), 1);
  settings->VibrationToggle();
  EXPECT_FALSE(GameController::Vibration);
  EXPECT_TRUE(off->activeSelf());
  EXPECT_EQ(Store::GetInt("Vibration", 99), 0);
}

TEST_F(PanelsTest, TheToggleIsAButtonMethod) {
  Launch();
  Frames(1);
  // The settings control sits in the top-right corner; tapping it toggles
  // and, being "Untagged", does not start play.
  TapNextFrame(Vector2{1060, 1900});
  EXPECT_TRUE(GameController::Vibration);
  EXPECT_TRUE(GameController::IsStarting());
}

TEST_F(PanelsTest, TheLabelReadsTheStoredLevel) {
  // Stored before the restart, so the label can only show 12 if the new run reads it back.
  Store::SetInt("Level", 12);
  Restart();
  Launch();
  Frames(1);
  EXPECT_EQ(Obj("Canvas/Label")->GetComponent<Text>()->text, "LEVEL 12");
}

}  // namespace

}  // namespace volley
