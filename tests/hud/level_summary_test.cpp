// The completion panel's line: the counts in words, singular for one, and
// rewritten whenever either count changes.
#include "hud/level_summary.h"

#include <gtest/gtest.h>

#include "hud/play_feedback.h"
#include "platform/core/scene.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

using LevelSummaryTest = EngineTest;

TEST_F(LevelSummaryTest, TellsKillsAndArrowsInWordsAsEitherCountChanges) {
  Scene::CreateObject("Feedback")->AddComponent<PlayFeedback>();
  SceneObject* canvas = Scene::CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* line = Scene::CreateObject("Summary");
  line->node()->SetParent(canvas->node(), false);
  line->AddComponent<InterfaceRect>();
  Text* text = line->AddComponent<Text>();
  line->AddComponent<LevelSummary>();
  Frames(1);
  struct Step {
    int kills, arrows;  // added before the frame
    const char* said;
  };
  const Step steps[] = {
      {0, 0, "0 KILLS WITH 0 ARROWS"}, {0, 1, "0 KILLS WITH 1 ARROW"},  {1, 0, "1 KILL WITH 1 ARROW"},
      {0, 1, "1 KILL WITH 2 ARROWS"},  {1, 0, "2 KILLS WITH 2 ARROWS"}, {0, 3, "2 KILLS WITH 5 ARROWS"},
      {0, 0, "2 KILLS WITH 5 ARROWS"},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.arrows; i++) PlayFeedback::ArrowLoosed();
    for (int i = 0; i < s.kills; i++) PlayFeedback::Kill({0, 0, 10}, true);
    Frames(1);
    EXPECT_EQ(text->text, s.said);
  }
}

}  // namespace

}  // namespace volley
