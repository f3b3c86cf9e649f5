/*
 * Checks the default font from measured width to laid-out quads, along with the UTF-8 decoder and
 * the errors for font files that cannot be loaded. The width tests give the yardstick that later
 * tests use: box sizes are fractions of a measured line, and a Text widget must report the same
 * width times its canvas scale. Layout turns a string, a box and settings into lines and glyph
 * quads, and the atlas test follows those quads back to the texels they sample. Coordinates are
 * screen pixels with y pointing up, so later lines have lower baselines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "interface_test_util.h"
#include "platform/interface/font.h"
#include "platform/interface/widgets.h"

namespace volley {

namespace {

TEST(FontMetrics, WidthsGrowWithTextAndSize) {
  Font& f = Font::Default();
  float one = f.MeasureWidth("LEVEL 1", 48);
  EXPECT_GT(one, 48.0f);  // seven bold glyphs are wider than one em
  EXPECT_GT(f.MeasureWidth("LEVEL 12", 48), one);
  // Twice the size must give twice the width; the tolerance is one percent of the 48-pixel width.
  EXPECT_NEAR(f.MeasureWidth("LEVEL 1", 96), 2 * one, 0.01f * one);
  EXPECT_EQ(f.MeasureWidth("", 48), 0);
  // The widest line counts.
  EXPECT_NEAR(f.MeasureWidth("LEVEL 1\nGO", 48), one, 1e-3);
  EXPECT_GT(f.LineHeight(48), 48.0f * 0.99f);
}

TEST(FontAtlas, LevelLabelGlyphsLandInTheAtlas) {
  Font& f = Font::Default();
  for (char c : std::string("LEVEL 1")) {
    int coverage = f.CellCoverage(static_cast<unsigned char>(c));
    if (c == ' ')
      EXPECT_EQ(coverage, 0);
    else
      EXPECT_GT(coverage, 128) << c;  // inside the outline, not only its fringe
  }
  // The laid-out quads point at those cells.
  TextLayout l = f.Layout("LEVEL 1", {0, 0, 1000, 100}, {});
  // The blank counts as the seventh glyph: layout keeps it, with a quad of zero width.
  ASSERT_EQ(l.glyphs.size(), 7u);
  const auto& atlas = f.atlas();
  for (auto& g : l.glyphs) {
    if (g.codepoint == ' ') {
      EXPECT_EQ(g.quad.width, 0);
      continue;
    }
    // Texture coordinates are fractions of the square atlas, so multiplying by its size gives
    // texel bounds. The maximum is exclusive in the loops below, and texels are stored row by row.
    int x0 = static_cast<int>(g.uvMin.x * Font::kAtlasSize), x1 = static_cast<int>(g.uvMax.x * Font::kAtlasSize);
    int y0 = static_cast<int>(g.uvMin.y * Font::kAtlasSize), y1 = static_cast<int>(g.uvMax.y * Font::kAtlasSize);
    int inside = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) inside += atlas[static_cast<size_t>(y * Font::kAtlasSize + x)] >= 128;
    // More than a tenth of the cell must be inside the outline: for a 40 x 50 cell that means at
    // least 201 texels. A quad pointing at an empty cell would count none.
    EXPECT_GT(inside, (x1 - x0) * (y1 - y0) / 10) << static_cast<char>(g.codepoint);
  }
}

TEST(FontLayout, WrapsAtBlanksInsideTheBox) {
  Font& f = Font::Default();
  const std::string text = "DRAW A PATH WITH YOUR FINGER TO AIM";
  TextSettings s;
  s.pixelSize = 40;
  // Measured at the same 40 pixels as the layout, so a fraction of it is a true fraction of the
  // line.
  float full = f.MeasureWidth(text, 40);
  size_t lastLines = 0;
  // The boxes get narrower, so the number of lines may stay or grow but not fall. This order is
  // what makes the comparison with lastLines valid.
  for (float frac : {2.0f, 0.8f, 0.5f, 0.3f}) {
    ScreenRect box{100, 100, full * frac, 600};
    // The text has 35 characters; broken into three lines it must leave 33 glyphs.
    TextLayout l = f.Layout(text, box, s);
    EXPECT_GE(l.lines.size(), lastLines) << frac;
    lastLines = l.lines.size();
    for (auto& line : l.lines) EXPECT_LE(line.width, box.width + 0.02f) << frac;
    // Only the blank at each break goes, and the lines run downward.
    EXPECT_EQ(l.glyphs.size() + (l.lines.size() - 1), text.size());
    for (size_t i = 1; i < l.lines.size(); i++) EXPECT_LT(l.lines[i].baseline, l.lines[i - 1].baseline);
  }
  EXPECT_EQ(f.Layout(text, {0, 0, full * 2, 100}, s).lines.size(), 1u);
  // At 0.3 of the full width, three lines cover 0.9 of it plus the two dropped blanks, so three is
  // a loose lower bound.
  EXPECT_GE(lastLines, 3u);
  // A word wider than the box stays whole; a newline always breaks.
  EXPECT_EQ(f.Layout("ARCHERY", {0, 0, 10, 100}, s).lines.size(), 1u);
  EXPECT_EQ(f.Layout("A\nB", {0, 0, 1000, 100}, s).lines.size(), 2u);
  // Comes last because it changes the settings shared by the checks above. Without wrapping, even
  // a 10-pixel box leaves one line.
  s.wrap = false;
  EXPECT_EQ(f.Layout(text, {0, 0, 10, 100}, s).lines.size(), 1u);
}

struct AlignCase {
  TextAlignment alignment;
  int column;  // 0 left, 1 centre, 2 right
  int row;     // 0 upper, 1 middle, 2 lower
};

TEST(FontLayout, AlignmentPlacesTheInkInTheBox) {
  Font& f = Font::Default();
  const ScreenRect box{200, 300, 600, 400};
  const AlignCase cases[] = {
      {TextAlignment::UpperLeft, 0, 0},  {TextAlignment::UpperCenter, 1, 0},  {TextAlignment::UpperRight, 2, 0},
      {TextAlignment::MiddleLeft, 0, 1}, {TextAlignment::MiddleCenter, 1, 1}, {TextAlignment::MiddleRight, 2, 1},
      {TextAlignment::LowerLeft, 0, 2},  {TextAlignment::LowerCenter, 1, 2},  {TextAlignment::LowerRight, 2, 2},
  };
  for (const AlignCase& c : cases) {
    TextSettings s;
    s.pixelSize = 60;
    s.alignment = c.alignment;
    TextLayout l = f.Layout("HIT", box, s);
    // Inverted limits, so the first glyph replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (auto& g : l.glyphs) {
      minX = std::min(minX, g.quad.x);
      maxX = std::max(maxX, g.quad.x + g.quad.width);
      minY = std::min(minY, g.quad.y);
      maxY = std::max(maxY, g.quad.y + g.quad.height);
    }
    // Quads carry the distance field's padding, a few pixels beyond the ink.
    const float pad = Font::kBakePadding * 60.0f / Font::kBakeSize + 6;
    float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    SCOPED_TRACE(static_cast<int>(c.alignment));
    // Compares the edge that the alignment pins: left with 200, centre with 500, right with 800.
    float gotX = c.column == 0 ? minX : c.column == 1 ? cx : maxX;
    float wantX = c.column == 0 ? box.x : c.column == 1 ? box.center().x : box.x + box.width;
    EXPECT_NEAR(gotX, wantX, pad);
    // With y up, the upper row pins the top of the quads to 700 and the lower row pins their
    // bottom to 300. The vertical check allows 15 pixels more than the horizontal one.
    float gotY = c.row == 0 ? maxY : c.row == 1 ? cy : minY;
    float wantY = c.row == 0 ? box.y + box.height : c.row == 1 ? box.center().y : box.y;
    EXPECT_NEAR(gotY, wantY, pad + 15);
    EXPECT_GE(minX, box.x - pad);
    EXPECT_LE(maxX, box.x + box.width + pad);
  }
}

// Valid sequences of one to four bytes give one code point, and bad input gives U+FFFD without
// swallowing good bytes. In E2 28 A1 the first byte lacks its continuation, so it is replaced
// alone, 28 still decodes as '(' and the stray A1 is replaced too.
TEST(Utf8, DecodesAndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"A1", {'A', '1'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC!", {0x20AC, '!'}},
      {"\xF0\x9F\x8E\xAF", {0x1F3AF}},
      {"\xFF", {0xFFFD}},
      {"\xC3", {0xFFFD}},                          // cut short
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
  };
  for (auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(FontFile, UnreadableOrForeignFilesNameTheFile) {
  for (std::string path : {FixturePath("interface/missing.ttf"), FixturePath("interface/not_a_font.ttf")}) {
    try {
      Font::Load(path);
      // Reached when no exception came, which would otherwise let the test pass unnoticed.
      ADD_FAILURE() << "loaded " << path;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("expected"), std::string::npos) << e.what();
    }
  }
}

TEST_F(InterfaceTest, TextWidgetsMeasureAtTheCanvasScale) {
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Level", "components": [{"type": "InterfaceRect", "sizeDelta": [800, 200]},
      {"type": "Text", "text": "LEVEL 12", "fontSize": 100}]}]}]})");
  auto* t = Obj("Canvas/Level")->GetComponent<Text>();
  float big = t->preferredWidth();
  EXPECT_NEAR(big, Font::Default().MeasureWidth("LEVEL 12", 100), 1e-3);
  // The canvas scale drops to 0.5 with no rebuild, so the widget has to work out its width from
  // the current screen.
  Screen::SetSize(540, 960);
  EXPECT_NEAR(t->preferredWidth(), big * 0.5f, 1e-3);
  TextLayout l = t->Layout();
  ASSERT_EQ(l.lines.size(), 1u);
  // Centred in the 400 x 100 rectangle that the half-size screen gives.
  EXPECT_NEAR(l.lines[0].width, big * 0.5f, 1e-3);
  // Left edge plus right edge is twice the centre, and the centre of a 540-pixel screen is 270.
  EXPECT_NEAR(l.glyphs.front().quad.x + l.glyphs.back().quad.x + l.glyphs.back().quad.width, 2 * 270.0f, 10);
}

}  // namespace

}  // namespace volley
