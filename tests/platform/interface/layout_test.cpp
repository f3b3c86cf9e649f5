/*
 * Checks how interface rectangles and the canvas scale turn JSON fields into screen pixels. The
 * tests set the Screen's size, build a small scene from JSON, then read rectangles or positions
 * back from its InterfaceRect components. They cover anchors, safe area insets, scaling against
 * the 1080 x 1920 reference, moving a rectangle to a given pixel and children following a parent.
 * Screen is state shared by the tests, so a test's result depends on the size in force when it
 * reads. The last test feeds in bad fields and checks what the error message names.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "interface_test_util.h"
#include "platform/interface/canvas.h"

namespace volley {

namespace {

// One rectangle, on its own or inside a parent, with the screen to lay it out on.
struct RectCase {
  const char* name;
  int screenW, screenH;
  const char* child;   // JSON of an InterfaceRect component's fields
  const char* parent;  // the parent's rect fields, or null: right under the canvas
  // In screen pixels, with x and y at the lower-left corner.
  ScreenRect expected;
};

// Lets GoogleTest show a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& o, const RectCase& c) { return o << c.name; }

// WithParamInterface adds the parameter to a fixture that is already a Test; TestWithParam would
// bring in a second Test base.
class RectLayoutTest : public InterfaceTest, public ::testing::WithParamInterface<RectCase> {};

// Offsets and sizeDelta are multiplied by the canvas scale, and sizeDelta is added to the span
// between the anchors. TopRightCornerHalf: the anchor is (540, 960), the offset (-20, -30) halves
// to (-10, -15), so the pivot lies at (530, 945). The size is 80 x 40 with the pivot in its
// upper-right corner, which puts the lower-left corner at (450, 905).
TEST_P(RectLayoutTest, AnchorsAndPivotGiveTheScreenRectangle) {
  const RectCase& c = GetParam();
  Screen::SetSize(c.screenW, c.screenH);
  // The case's fields are spliced in after a comma, so a fragment must hold at least one field for
  // the JSON to stay valid.
  std::string child = std::string(R"({"name": "Child", "components": [{"type": "InterfaceRect", )") + c.child + "}]}";
  std::string inner = c.parent ? std::string(R"({"name": "Parent", "components": [{"type": "InterfaceRect", )") +
                                     c.parent + "}], \"children\": [" + child + "]}"
                               : child;
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" + inner + "]}]}");
  SceneObject* o = c.parent ? Obj("Canvas/Parent/Child") : Obj("Canvas/Child");
  // Ends the test here if the path finds nothing, before the pointer is used.
  ASSERT_NE(o, nullptr);
  ScreenRect r = o->GetComponent<InterfaceRect>()->screenRect();
  EXPECT_NEAR(r.x, c.expected.x, 1e-3);
  EXPECT_NEAR(r.y, c.expected.y, 1e-3);
  EXPECT_NEAR(r.width, c.expected.width, 1e-3);
  EXPECT_NEAR(r.height, c.expected.height, 1e-3);
}

// Worked by hand: the reference screen is 1080 x 1920, 540 x 960 halves it.
const RectCase kRectCases[] = {
    {"CentredFull", 1080, 1920, R"("sizeDelta": [200, 100])", nullptr, {440, 910, 200, 100}},
    {"CentredHalf", 540, 960, R"("sizeDelta": [200, 100])", nullptr, {220, 455, 100, 50}},
    {"StretchInsetFull",
     1080,
     1920,
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40])",
     nullptr,
     {20, 20, 1040, 1880}},
    {"StretchInsetHalf",
     540,
     960,
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40])",
     nullptr,
     {10, 10, 520, 940}},
    {"TopRightCornerFull",
     1080,
     1920,
     R"("anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-20, -30], "sizeDelta": [160, 80])",
     nullptr,
     {900, 1810, 160, 80}},
    {"TopRightCornerHalf",
     540,
     960,
     R"("anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-20, -30], "sizeDelta": [160, 80])",
     nullptr,
     {450, 905, 80, 40}},
    {"InBottomStripFull",
     1080,
     1920,
     R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "anchoredPosition": [50, 0], "sizeDelta": [100, 100])",
     R"("anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 300])",
     {50, 100, 100, 100}},
    {"InBottomStripHalf",
     540,
     960,
     R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "anchoredPosition": [50, 0], "sizeDelta": [100, 100])",
     R"("anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 300])",
     {25, 50, 50, 50}},
    {"StretchInsideOffsetParent",
     1080,
     1920,
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0])",
     R"("anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "anchoredPosition": [100, -200], "sizeDelta": [400, 200])",
     {440, 660, 400, 200}},
};
// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RectLayoutTest, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A phone's notch and rounded corners: what is anchored to an edge moves in
// by that edge's inset, a stretched rectangle spans only the safe part.
TEST_F(InterfaceTest, SafeAreaInsetsKeepTheLayoutClearOfTheEdges) {
  Screen::SetSize(1080, 2400);
  // Insets are in screen pixels and are not scaled: the left one of 20 shows up below as exactly x
  // = 20, although the canvas scale is not 1.
  Screen::SetSafeArea({.top = 130, .right = 0, .bottom = 60, .left = 20});
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Corner", "components": [{"type": "InterfaceRect", "anchorMin": [1, 1], "anchorMax": [1, 1],
       "pivot": [1, 1], "sizeDelta": [100, 50]}]},
    {"name": "Full", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
       "sizeDelta": [0, 0]}]}]}]})");
  ScreenRect corner = Obj("Canvas/Corner")->GetComponent<InterfaceRect>()->screenRect();
  ScreenRect full = Obj("Canvas/Full")->GetComponent<InterfaceRect>()->screenRect();
  // Both rectangles are held by value, so the shared Screen can be put back before the checks.
  Screen::SetSafeArea({});
  Screen::SetSize(1080, 1920);
  // The geometric mean of the width and height ratios: the square root of 1 x 1.25, about 1.118,
  // which makes the corner's height about 55.9. It uses the whole 2400 pixel height, so the insets
  // move and shrink rectangles without changing the scale.
  const float scale = std::sqrt(1080.0f / 1080.0f * 2400.0f / 1920.0f);
  // The right inset is 0, so this edge stays on the screen's edge, while the top edge drops to
  // 2270.
  EXPECT_NEAR(corner.x + corner.width, 1080, 1e-3);
  EXPECT_NEAR(corner.y + corner.height, 2400 - 130, 1e-3);
  EXPECT_NEAR(corner.height, 50 * scale, 1e-3);
  EXPECT_NEAR(full.x, 20, 1e-3);
  EXPECT_NEAR(full.y, 60, 1e-3);
  EXPECT_NEAR(full.width, 1060, 1e-3);
  EXPECT_NEAR(full.height, 2400 - 190, 1e-3);
}

// A match of 0 follows the width ratio and 1 the height ratio. Between them the ratios are blended
// as powers, not averaged: 2160 x 1920 at 0.5 gives the square root of 2 x 1, about 1.414, where a
// plain average would give 1.5.
struct ScaleCase {
  int w, h;
  float match;
  float expected;
};

TEST(CanvasScale, FollowsTheScreenAgainstTheReference) {
  const ScaleCase cases[] = {
      {1080, 1920, 0.5f, 1},     {540, 960, 0.0f, 0.5f},         {540, 960, 1.0f, 0.5f},
      {2160, 1920, 0.0f, 2},     {2160, 1920, 1.0f, 1},          {2160, 1920, 0.5f, std::sqrt(2.0f)},
      {1080, 2400, 1.0f, 1.25f}, {720, 1920, 0.0f, 2.0f / 3.0f},
  };
  SceneObject holder("Canvas");
  Canvas c;
  for (const ScaleCase& s : cases) {
    Screen::SetSize(s.w, s.h);
    // Screen size and match both change between calls on one Canvas, so scaleFactor() must answer
    // from their present values.
    c.match = s.match;
    EXPECT_NEAR(c.scaleFactor(), s.expected, 1e-5) << s.w << "x" << s.h << " match " << s.match;
  }
  // Puts back the reference size, since Screen outlives this test.
  Screen::SetSize(1080, 1920);
}

// The parameter is the screen's size in pixels.
class WorldPositionTest : public InterfaceTest, public ::testing::WithParamInterface<Vector2> {};

// Following a world point writes screen pixels into the rectangle and reads
// them back, on both screens and under an offset parent.
TEST_P(WorldPositionTest, SetWorldPositionLandsThePivotThere) {
  Screen::SetSize(static_cast<int>(GetParam().x), static_cast<int>(GetParam().y));
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Group", "components": [{"type": "InterfaceRect", "anchorMin": [0, 1], "anchorMax": [0, 1],
       "anchoredPosition": [300, -500], "sizeDelta": [400, 400]}],
     "children": [{"name": "Label", "components": [{"type": "InterfaceRect", "pivot": [0, 0],
       "anchoredPosition": [10, 20], "sizeDelta": [120, 60]}]}]}]}]})");
  auto* rt = Obj("Canvas/Group/Label")->GetComponent<InterfaceRect>();
  // Kept to show that moving the rectangle does not resize it.
  Vector2 sizeBefore = rt->size();
  // The points are one on the screen, its lower-left corner, and one outside it with a depth of 7,
  // which must be dropped: the position reads back with z = 0.
  for (Vector3 p : {Vector3(300, 200, 0), Vector3(0, 0, 0), Vector3(-50, 2500, 7)}) {
    rt->SetWorldPosition(p);
    Vector3 got = rt->position();
    EXPECT_NEAR(got.x, p.x, 1e-3);
    EXPECT_NEAR(got.y, p.y, 1e-3);
    EXPECT_EQ(got.z, 0);
    ScreenRect r = rt->screenRect();
    // Pivot (0, 0): the lower-left corner sits on the point.
    EXPECT_NEAR(r.x, p.x, 1e-3);
    EXPECT_NEAR(r.y, p.y, 1e-3);
    EXPECT_NEAR(rt->size().x, sizeBefore.x, 1e-3);
    Vector3 world;
    // Converting the screen point back must succeed for the off-screen point too, and give the
    // same pixels, as world and screen coordinates coincide on this canvas.
    ASSERT_TRUE(ScreenPointToWorldPointInRectangle(*rt, {p.x, p.y}, world));
    EXPECT_NEAR(world.x, p.x, 1e-3);
    EXPECT_NEAR(world.y, p.y, 1e-3);
  }
}
// On the second screen a canvas unit is half a pixel. Writing pixels into the rectangle without
// undoing the scale would pass on the first screen and fail here.
INSTANTIATE_TEST_SUITE_P(Screens, WorldPositionTest, ::testing::Values(Vector2(1080, 1920), Vector2(540, 960)));

// The panel starts at the centre of the 1080 x 1920 screen, (540, 960). The offset (100, -60)
// takes it and the centred item to (640, 900).
TEST_F(InterfaceTest, MovingAParentMovesTheFollowingChild) {
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "InterfaceRect", "sizeDelta": [400, 400]}],
     "children": [{"name": "Item", "components": [{"type": "InterfaceRect", "sizeDelta": [10, 10]}]}]}]}]})");
  auto* panel = Obj("Canvas/Panel")->GetComponent<InterfaceRect>();
  auto* item = Obj("Canvas/Panel/Item")->GetComponent<InterfaceRect>();
  EXPECT_EQ(item->position(), Vector3(540, 960, 0));
  // A plain field assignment with no frame run after it, so the child's position must be worked
  // out from the parent's present value when it is read.
  panel->anchoredPosition = {100, -60};
  EXPECT_EQ(item->position(), Vector3(640, 900, 0));
  EXPECT_TRUE(item->Contains({640, 900}));
  EXPECT_FALSE(item->Contains({540, 960}));
}

// One bad field with the name and the wording that its error must contain.
struct BadField {
  const char* component;  // one component's JSON, less the braces
  const char* field;
  const char* says;
};

// The fragments are well-formed JSON, so it is the field's value that must be refused. They go on
// the object Box under Canvas, hence the path Canvas/Box expected in the message.
TEST_F(InterfaceTest, BadWidgetFieldsNameTheFileObjectAndField) {
  const BadField cases[] = {
      {R"("type": "InterfaceRect", "anchorMin": [0.8, 0], "anchorMax": [0.2, 1])", "anchorMax", "at or above"},
      {R"("type": "InterfaceRect", "pivot": [50, 0.5])", "pivot", "fractions"},
      {R"("type": "InterfaceRect", "sizeDelta": [1, "wide"])", "sizeDelta", "a number"},
      {R"("type": "Image", "fillAmount": 2)", "fillAmount", "from 0 to 1"},
      {R"("type": "Image", "shape": "Star")", "shape", "Rect, RoundedRect, Circle"},
      {R"("type": "Image", "cornerRadius": -3)", "cornerRadius", "0 or more"},
      {R"("type": "Text", "fontSize": 0)", "fontSize", "above 0"},
      {R"("type": "Text", "alignment": "Middle")", "alignment", "MiddleCenter"},
      {R"("type": "Text", "color": "#12")", "color", ""},
      {R"("type": "Canvas", "match": 3)", "match", "from 0 to 1"},
  };
  for (const BadField& b : cases) {
    std::string text = std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
      "children": [{"name": "Box", "components": [{)") +
                       b.component + "}]}]}]}";
    try {
      // The second argument is the file name that the message must repeat.
      Build(text, "bad_widget.json");
      ADD_FAILURE() << "accepted " << b.component;
    } catch (const ContentError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find("bad_widget.json:"), std::string::npos) << m;
      // The quote after the field's name is left out of the search, so a message may go on to name
      // a part of the field.
      EXPECT_NE(m.find(std::string("field '") + b.field), std::string::npos) << m;
      EXPECT_NE(m.find("Canvas/Box"), std::string::npos) << m;
      EXPECT_NE(m.find(b.says), std::string::npos) << m;
    }
  }
}

}  // namespace

}  // namespace volley
