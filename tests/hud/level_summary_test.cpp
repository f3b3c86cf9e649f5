// The completion panel's line: the kills in words of praise, singular for
// one, rewritten whenever the count changes, and no count of arrows.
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

TEST_F(LevelSummaryTest, PraisesTheKillsAsTheCountChangesAndNeverCountsArrows) {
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
      {0, 0, "FIELD CLEARED!"},     {0, 40, "FIELD CLEARED!"},    {1, 0, "THE FOE IS DOWN!"},
      {1, 175, "ALL 2 FOES DOWN!"}, {10, 0, "ALL 12 FOES DOWN!"},
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.arrows; i++) PlayFeedback::ArrowLoosed();
    for (int i = 0; i < s.kills; i++) PlayFeedback::Kill({0, 0, 10}, true);
    Frames(1);
    EXPECT_EQ(text->text, s.said);
    EXPECT_EQ(text->text.find("ARROW"), std::string::npos);
  }
}

}  // namespace

}  // namespace volley
