/*
 * Checks which widgets lie under a screen point and in what order, which decides what a press
 * reaches. Drawing order runs from back to front, while RaycastAll returns hits from the topmost
 * down, with falling depth. Most tests load the same panel scene, some alter it, and then compare
 * object names. The tags carried by hit objects are checked as well, since a press can be blocked
 * by them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "interface_test_util.h"
#include "platform/interface/interface.h"

namespace volley {

namespace {

// A point on the fixture's layout beside those in interface_test_util.h.
const Vector2 kOnHint{540, 1360};

std::vector<std::string> Names(const std::vector<InterfaceHit>& hits) {
  std::vector<std::string> out;
  for (auto& h : hits) out.push_back(h.object->name);
  return out;
}

struct RaycastCase {
  const char* name;
  // Alters the scene after it is loaded and before the raycast; null leaves it as built.
  std::function<void(InterfaceTest&)> change;
  Vector2 point;
  std::vector<std::string> expected;  // topmost first
};

std::ostream& operator<<(std::ostream& o, const RaycastCase& c) { return o << c.name; }

class RaycastTest : public InterfaceTest, public ::testing::WithParamInterface<RaycastCase> {};

// Beyond the names, each hit must pair a graphic with its own object, and no object may be hidden
// through itself or a parent.
TEST_P(RaycastTest, HitsComeTopmostFirstWithTheirObjects) {
  BuildFile("interface/panels.json");
  if (GetParam().change) GetParam().change(*this);
  std::vector<InterfaceHit> hits = Interface::RaycastAll(GetParam().point);
  EXPECT_EQ(Names(hits), GetParam().expected);
  for (auto& h : hits) {
    ASSERT_NE(h.graphic, nullptr);
    EXPECT_EQ(h.graphic->object(), h.object);
    EXPECT_TRUE(h.object->activeInHierarchy());
  }
  // Depth falls strictly, also from one canvas to the next, so no two hits tie.
  for (size_t i = 1; i < hits.size(); i++) EXPECT_GT(hits[i - 1].depth, hits[i].depth);
}

// The path must exist, as the result of the lookup is used without a check.
void SetActive(InterfaceTest& t, const char* path, bool on) { t.Obj(path)->SetActive(on); }

const RaycastCase kCases[] = {
    {"LabelOverButtonOverBackground", nullptr, kOnPlay, {"Label", "PlayButton", "Background"}},
    {"BesideTheButton", nullptr, kBeside, {"Background"}},
    {"NonTargetImageIsSkipped", nullptr, kOnHint, {"Background"}},
    {"CornerButton", nullptr, kOnSettings, {"Settings", "Background"}},
    {"OutsideTheScreen", nullptr, {-10, 5000}, {}},
    {"InactivePanelIsNotHit",
     [](InterfaceTest& t) { SetActive(t, "Canvas/PanelMenu", false); },
     kOnPlay,
     {"Background"}},
    {"LaterPanelIsOnTop",
     [](InterfaceTest& t) { SetActive(t, "Canvas/PanelGameOver", true); },
     kOnPlay,
     {"RetryButton", "Label", "PlayButton", "Background"}},
    {"DisabledImageIsNotHit",
     [](InterfaceTest& t) { t.Obj("Canvas/PanelMenu/PlayButton")->GetComponent<Image>()->SetEnabled(false); },
     kOnPlay,
     {"Label", "Background"}},
    {"DisabledCanvasHasNoHits",
     [](InterfaceTest& t) { t.Obj("Canvas")->GetComponent<Canvas>()->SetEnabled(false); },
     kOnPlay,
     {}},
    {"HigherSortOrderCanvasFirst",
     [](InterfaceTest& t) {
       // The popup covers the whole screen and has the higher sort order, so its shade comes
       // before the panel's widgets.
       t.Build(R"({"objects": [{"name": "Popup", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [
         {"name": "Shade", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
           "sizeDelta": [0, 0]}, {"type": "Image"}]}]}]})");
     },
     kOnPlay,
     {"Shade", "Label", "PlayButton", "Background"}},
    {"LowerSortOrderCanvasLast",
     [](InterfaceTest& t) {
       // Built later but sorted below, so sort order outranks the order of creation. The text
       // fills the screen while its single letter is drawn near the centre, 200 pixels above the
       // point: the hit goes by the rectangle, not the ink.
       t.Build(R"({"objects": [{"name": "Under", "components": [{"type": "Canvas", "sortOrder": -1}], "children": [
         {"name": "Floor", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
           "sizeDelta": [0, 0]}, {"type": "Text", "text": "x"}]}]}]})");
     },
     kOnPlay,
     {"Label", "PlayButton", "Background", "Floor"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, RaycastTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first-press test of the game: any hit tagged "Untagged" blocks it.
bool OverUntagged(Vector2 p) {
  for (auto& h : Interface::RaycastAll(p))
    if (h.object->tag == "Untagged") return true;
  return false;
}

TEST_F(InterfaceTest, HitsCarryTheirObjectsTags) {
  BuildFile("interface/panels.json");
  auto hits = Interface::RaycastAll(kOnPlay);
  // Fatal, because the checks below index up to the third hit.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].object->tag, "Untagged");
  EXPECT_EQ(hits[2].object->tag, "Backdrop");
  EXPECT_TRUE(OverUntagged(kOnPlay));
  EXPECT_FALSE(OverUntagged(kBeside));      // only the tagged backdrop
  EXPECT_FALSE(OverUntagged(kOnSettings));  // tagged corner and backdrop
  // Tags are read from the objects at the time of the query, so a change counts at once without
  // rebuilding.
  Obj("Canvas/Background")->tag = "Untagged";
  EXPECT_TRUE(OverUntagged(kBeside));
}

TEST_F(InterfaceTest, DrawOrderFollowsTheHierarchy) {
  BuildFile("interface/panels.json");
  Obj("Canvas/PanelGameOver")->SetActive(true);
  std::vector<std::string> names;
  for (Graphic* g : Interface::DrawOrder()) names.push_back(g->object()->name);
  // Parents come before their children and siblings keep their order, so the game-over button
  // lands between the menu and the corner button. The hint is drawn although raycasts skip it.
  std::vector<std::string> expected = {"Background", "PlayButton", "Label", "Hint", "RetryButton", "Settings"};
  EXPECT_EQ(names, expected);
}

}  // namespace

}  // namespace volley
