/*
 * Checks a bar whose image fills as a runner nears the finish. The fill is 1 - d²/D², where d is
 * the runner's distance to the goal now and D the distance at the start, limited to 0 and 1. Goal
 * and D are taken once, in the first frame, so Make places the objects and runs that frame before
 * a test moves anything. The load tests then leave out one reference at a time and expect an error
 * that names it.
 */
#include <gtest/gtest.h>

#include "hud/progress_bar.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/scene.h"
#include "platform/interface/widgets.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class ProgressBarTest : public EngineTest {
 protected:
  void Make(Vector3 start, Vector3 line) {
    runner = Scene::CreateObject("Runner");
    runner->node()->SetPosition(start);
    finish = Scene::CreateObject("Finish");
    finish->node()->SetPosition(line);
    SceneObject* bar = Scene::CreateObject("Bar");
    image = bar->AddComponent<Image>();
    image->fillAmount = 0.3f;  // whatever the scene had: the bar sets it from the first frame
    auto* pb = bar->AddComponent<ProgressBar>();
    pb->fillImage = image;
    pb->PC = runner;
    pb->FinishLine = finish;
    Frames(1);  // the distances are taken from where the runner starts
  }
  float FillAt(Vector3 p) {
    runner->node()->SetPosition(p);
    // The bar updates once per frame, so the new position shows in the fill only after this.
    Frames(1);
    return image->fillAmount;
  }
  SceneObject* runner = nullptr;
  SceneObject* finish = nullptr;
  Image* image = nullptr;
};

TEST_F(ProgressBarTest, FillsWithTheSquaredDistance) {
  Make(Vector3(0, 0, 0), Vector3(0, 0, 10));
  struct Case {
    Vector3 at;
    float fill;
  };
  // With D² = 100, z = 5 leaves 25 and gives 0.75. The point (3, 0, 6) is also 25 away squared, so
  // sideways distance counts too. At z = -5 the square is 225 and the negative result is held at
  // 0.
  for (Case c : {Case{{0, 0, 0}, 0}, Case{{0, 0, 5}, 0.75f}, Case{{3, 0, 6}, 0.75f}, Case{{0, 0, 9}, 0.99f},
                 Case{{0, 0, 10}, 1}, Case{{0, 0, -5}, 0}, Case{{0, 0, 2.5f}, 0.4375f}})
    EXPECT_NEAR(FillAt(c.at), c.fill, 1e-5f) << c.at.x << ", " << c.at.z;
}

TEST_F(ProgressBarTest, FreezesOncePastTheLine) {
  Make(Vector3(0, 0, 0), Vector3(0, 0, 10));
  EXPECT_NEAR(FillAt({0, 0, 5}), 0.75f, 1e-5f);
  // Just past the line the squared-distance fill would read 0.99.
  EXPECT_NEAR(FillAt({0, 0, 11}), 0.75f, 1e-5f);
  EXPECT_NEAR(FillAt({0, 0, 30}), 0.75f, 1e-5f);
  // Back in front of the line the bar follows again: 1 - 4/100.
  EXPECT_NEAR(FillAt({0, 0, 8}), 0.96f, 1e-5f);
}

TEST_F(ProgressBarTest, TheGoalIsTakenBeforeTheFirstFrame) {
  Make(Vector3(0, 0, 0), Vector3(0, 0, 10));
  finish->node()->SetPosition(Vector3(0, 0, 40));
  // Measured to the moved line, the runner would still be 35 units away; 0.75 comes out only if
  // the goal at z = 10 was kept.
  EXPECT_NEAR(FillAt({0, 0, 5}), 0.75f, 1e-5f);
}

TEST_F(ProgressBarTest, StartingOnTheLineStaysEmpty) {
  Make(Vector3(0, 0, 10), Vector3(0, 0, 10));
  // Here D is 0, so the ratio has no meaning. The bar must stay at 0, also after the runner moves
  // away from the line.
  EXPECT_EQ(FillAt({0, 0, 10}), 0);
  EXPECT_EQ(FillAt({0, 0, 4}), 0);
}

class ProgressBarLoadTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProgressBarLoadTest, AMissingReferenceIsALoadError) {
  std::string missing = GetParam();
  std::string fields;
  for (auto [name, path] :
       {std::pair{"fillImage", "Bar"}, std::pair{"PC", "Runner"}, std::pair{"FinishLine", "Finish"}})
    if (missing != name) fields += std::string(", \"") + name + "\": \"" + path + "\"";
  // Bar stands on the second line of this text, which is why the error must name bar.json:2.
  std::string text = R"({"objects": [{"name": "Runner"}, {"name": "Finish"},
  {"name": "Bar", "components": [{"type": "Image"}, {"type": "ProgressBar")" +
                     fields + "}]}]}";
  JsonDoc doc = ParseJson(text, "bar.json");
  try {
    BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    FAIL() << "loaded without " << missing << ": " << text;
  } catch (const ContentError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("bar.json:2"), std::string::npos) << m;
    EXPECT_NE(m.find("field '" + missing + "'"), std::string::npos) << m;
  }
}
INSTANTIATE_TEST_SUITE_P(Fields, ProgressBarLoadTest, ::testing::Values("fillImage", "PC", "FinishLine"));

}  // namespace

}  // namespace volley
