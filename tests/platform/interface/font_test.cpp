/*
 * Checks the font from two sides: text measured and laid out with the shipped font, and font
 * tables that must be refused. The ShippedFont tests set the content path first and then go
 * through Font::Default(), comparing widths, line breaks, glyph quads and atlas texels with one
 * another rather than with stored pictures. The table test instead writes changed copies of the
 * shipped JSON to a temporary folder and reads them with Font::Load, expecting a ContentError that
 * names the place. UTF-8 decoding is tested by itself, and the last test follows text through a
 * Text widget on a scaled canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "interface_test_util.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/picture.h"
#include "platform/interface/font.h"
#include "platform/interface/widgets.h"

namespace volley {

namespace {

// Reads the file in one go through its stream buffer. A path that cannot be opened gives an empty
// string here, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The font is content: these read the shipped one.
class ShippedFont : public ::testing::Test {
 protected:
  // Runs ahead of each test's body, so the path is in place before that test asks for
  // Font::Default().
  void SetUp() override { Files::SetContentPath(ShippedContentPath()); }
};

TEST_F(ShippedFont, WidthsGrowWithTextAndSize) {
  Font& f = Font::Default();
  float one = f.MeasureWidth("LEVEL 1", 48);
  EXPECT_GT(one, 48.0f);  // seven bold glyphs are wider than one em
  EXPECT_GT(f.MeasureWidth("LEVEL 12", 48), one);
  // Width is proportional to pixel size: twice the size gives twice the width, within one percent
  // of the smaller width.
  EXPECT_NEAR(f.MeasureWidth("LEVEL 1", 96), 2 * one, 0.01f * one);
  EXPECT_EQ(f.MeasureWidth("", 48), 0);
  // The widest line counts.
  EXPECT_NEAR(f.MeasureWidth("LEVEL 1\nGO", 48), one, 1e-3);
  EXPECT_GT(f.LineHeight(48), 48.0f * 0.99f);
}

// Two views of the same atlas must agree: what CellCoverage reports for a character, and the
// texels that the laid-out quad's UVs lead to.
TEST_F(ShippedFont, LevelLabelGlyphsLandInTheAtlas) {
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
  // The blank counts as a glyph: "LEVEL 1" is six drawn characters and one blank, whose quad has
  // no width.
  ASSERT_EQ(l.glyphs.size(), 7u);
  const auto& atlas = f.atlas();
  for (auto& g : l.glyphs) {
    if (g.codepoint == ' ') {
      EXPECT_EQ(g.quad.width, 0);
      continue;
    }
    // UVs are fractions of the atlas side, so multiplying by kAtlasSize gives texel bounds. The
    // upper bounds are exclusive in the loops below, and the atlas is indexed row by row.
    int x0 = static_cast<int>(g.uvMin.x * Font::kAtlasSize), x1 = static_cast<int>(g.uvMax.x * Font::kAtlasSize);
    int y0 = static_cast<int>(g.uvMin.y * Font::kAtlasSize), y1 = static_cast<int>(g.uvMax.y * Font::kAtlasSize);
    int inside = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) inside += atlas[static_cast<size_t>(y * Font::kAtlasSize + x)] >= 128;
    // More than a tenth of the cell must lie inside the outline. A cell of 40 x 50 texels needs
    // over 200 of them at 128 or more, which a quad pointing at an empty part of the atlas cannot
    // reach.
    EXPECT_GT(inside, (x1 - x0) * (y1 - y0) / 10) << static_cast<char>(g.codepoint);
  }
}

// Narrows the box step by step, so the line count may stay or grow but not fall. The text has 35
// characters with 7 blanks; broken into three lines it loses two blanks, and 33 glyphs + 2 breaks
// make 35 again.
TEST_F(ShippedFont, WrapsAtBlanksInsideTheBox) {
  Font& f = Font::Default();
  const std::string text = "DRAW A PATH WITH YOUR FINGER TO AIM";
  TextSettings s;
  s.pixelSize = 40;
  float full = f.MeasureWidth(text, 40);
  size_t lastLines = 0;
  for (float frac : {2.0f, 0.8f, 0.5f, 0.3f}) {
    ScreenRect box{100, 100, full * frac, 600};
    TextLayout l = f.Layout(text, box, s);
    EXPECT_GE(l.lines.size(), lastLines) << frac;
    lastLines = l.lines.size();
    for (auto& line : l.lines) EXPECT_LE(line.width, box.width + 0.02f) << frac;
    // Only the blank at each break goes, and the lines run downward.
    EXPECT_EQ(l.glyphs.size() + (l.lines.size() - 1), text.size());
    // Screen y grows upward, so a later line has a smaller baseline.
    for (size_t i = 1; i < l.lines.size(); i++) EXPECT_LT(l.lines[i].baseline, l.lines[i - 1].baseline);
  }
  EXPECT_EQ(f.Layout(text, {0, 0, full * 2, 100}, s).lines.size(), 1u);
  // lastLines still holds the count from the narrowest box, 0.3 of the full width.
  EXPECT_GE(lastLines, 3u);
  // A word wider than the box stays whole; a newline always breaks.
  EXPECT_EQ(f.Layout("ARCHERY", {0, 0, 10, 100}, s).lines.size(), 1u);
  EXPECT_EQ(f.Layout("A\nB", {0, 0, 1000, 100}, s).lines.size(), 2u);
  // The same 10 pixel wide box now gives one line, since with wrapping off the width no longer
  // breaks the text.
  s.wrap = false;
  EXPECT_EQ(f.Layout(text, {0, 0, 10, 100}, s).lines.size(), 1u);
}

// Pairs an alignment with the side of the box its ink should meet. The two indices choose which
// extreme of the glyph quads is compared with which coordinate of the box.
struct AlignCase {
  TextAlignment alignment;
  int column;  // 0 left, 1 centre, 2 right
  int row;     // 0 upper, 1 middle, 2 lower
};

TEST_F(ShippedFont, AlignmentPlacesTheInkInTheBox) {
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
    // The extremes start far outside the box, so the first glyph replaces all four.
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
    // For LowerRight, column 2 and row 2 compare maxX with 200 + 600 = 800 and minY with 300. Rows
    // count from the top while y grows upward, so the upper row compares maxY with 300 + 400 =
    // 700.
    float gotX = c.column == 0 ? minX : c.column == 1 ? cx : maxX;
    float wantX = c.column == 0 ? box.x : c.column == 1 ? box.center().x : box.x + box.width;
    EXPECT_NEAR(gotX, wantX, pad);
    float gotY = c.row == 0 ? maxY : c.row == 1 ? cy : minY;
    float wantY = c.row == 0 ? box.y + box.height : c.row == 1 ? box.center().y : box.y;
    EXPECT_NEAR(gotY, wantY, pad + 15);
    // The centred cases compare just the midpoint, which text spilling out equally on both sides
    // would still satisfy; these bounds catch that.
    EXPECT_GE(minX, box.x - pad);
    EXPECT_LE(maxX, box.x + box.width + pad);
  }
}

// A good sequence joins the payload bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. After a
// bad lead byte the decoder resumes at the very next byte, so E2 28 A1 keeps its '(' between two
// replacements and the three bytes of a surrogate give three.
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

// The shipped table with one change, written beside a copy of the atlas.
struct TableCase {
  // Serves both as the trace label and as the name of the table file written for the case, so it
  // must be unique and fit for a file name.
  const char* name;
  // Changes the table it is handed in place.
  std::function<void(Json&)> damage;
  std::string said;  // in the message, after the file's name
};

TEST(FontTable, DamageIsRefusedNamingTheFileAndPlace) {
  const std::string shipped = ShippedContentPath() + "/fonts/";
  // Stays unchanged through the loop, because the cases work on copies, and is written out whole
  // at the end.
  Json good = Json::parse(ReadText(shipped + "interface.json"));
  // Returns a reference into the table, so assigning to an element of the row edits that table. In
  // a row, 0 is the code point, 1 the advance, 2 and 3 the cell's x and y, and 4 its width.
  auto glyph = [](Json& t, uint32_t cp) -> Json& {
    for (Json& g : t["glyphs"])
      if (g[0] == cp) return g;
    // Thrown outside the try block below, so a case whose glyph is absent fails the test instead
    // of passing unchanged.
    throw std::runtime_error("no glyph");
  };
  // Values sit just past their limits where they can: a cell at x = 100 gets width 925 and ends at
  // 1025, one past the atlas. The huge advance is 2 to the 32nd, which would turn into 0 if cut to
  // 32 bits before the range check. 0x10FFFF is a valid code point that the table lacks, while
  // 0x110000 is no code point.
  const TableCase cases[] = {
      {"CellPastTheRightEdge", [&](Json& t) { glyph(t, 'A')[4] = 1024 - glyph(t, 'A')[2].get<int>() + 1; }, "width"},
      {"CellBelowTheBottom", [&](Json& t) { glyph(t, 'A')[3] = 1020; }, "height"},
      {"NegativeCell", [&](Json& t) { glyph(t, 'B')[2] = -1; }, "x: expected 0 to 1024"},
      {"HugeAdvance", [&](Json& t) { glyph(t, 'C')[1] = 4294967296LL; }, "advance: expected 0 to 65535"},
      {"FractionalAdvance", [&](Json& t) { glyph(t, 'C')[1] = 1e300; }, "glyph"},
      {"CodePointTwice", [&](Json& t) { glyph(t, 'E')[0] = 'D'; }, "listed twice"},
      {"CodePointPastUnicode", [&](Json& t) { glyph(t, 'E')[0] = 0x110000; }, "code point"},
      {"ShortRow", [&](Json& t) { glyph(t, 'F').erase(7); }, "a list of 8 integers"},
      {"NoGlyphs", [&](Json& t) { t["glyphs"] = Json::array(); }, "non-empty list"},
      {"MissingGlyphNotInTable", [&](Json& t) { t["missing"] = 0x10FFFF; }, "field 'missing'"},
      {"KerningOfAnAbsentGlyph", [&](Json& t) { t["kerning"][0][1] = 0x10FFFF; }, "kerning pair 0"},
      {"KerningPairTwice", [&](Json& t) { t["kerning"].push_back(t["kerning"][0]); }, "listed twice"},
      {"AscentBelowDescent", [&](Json& t) { t["ascent"] = -600; }, "ascent above the descent"},
      {"OtherBakeSize", [&](Json& t) { t["bakeSize"] = 32; }, "bakeSize"},
      {"AtlasOutsideTheFolder", [&](Json& t) { t["atlas"] = "../levels/01_archers.png"; }, "beside the table"},
      {"AtlasMissing", [&](Json& t) { t["atlas"] = "gone.png"; }, "gone.png"},
      {"AtlasOfTheWrongSize", [&](Json& t) { t["atlas"] = "small.png"; }, "expected 1024x1024"},
      {"NotAnObject", [&](Json& t) { t = Json::array(); }, "the font table"},
  };
  std::string dir = MakeTempDir("font-table");
  std::filesystem::copy_file(shipped + "interface.png", dir + "/interface.png");
  // A readable picture of 8 x 8 pixels at four bytes each, so that its size is what gets refused,
  // not its format.
  std::vector<unsigned char> grey(4 * 8 * 8, 0xFF);
  ASSERT_TRUE(Picture::WritePng(dir + "/small.png", 8, 8, grey.data()));
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's damage out of the next.
    Json t = good;
    c.damage(t);
    std::string path = dir + "/" + c.name + ".json";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // Font::Load opens it.
    std::ofstream(path) << t.dump(1);
    try {
      Font::Load(path);
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      std::string m = e.what();
      // Looks for the folder alone, since the message may name either the table or its atlas, and
      // both lie there.
      EXPECT_NE(m.find(dir + "/"), std::string::npos) << m;
      EXPECT_NE(m.find(c.said), std::string::npos) << m;
    }
  }
  // The copy itself loads, with the shipped glyphs.
  std::ofstream(dir + "/good.json") << good.dump(1);
  EXPECT_EQ(Font::Load(dir + "/good.json")->GlyphCount(), good["glyphs"].size());
  std::filesystem::remove_all(dir);
}

TEST_F(ShippedFont, ACodePointWithoutAGlyphDrawsTheMissingOne) {
  Font& f = Font::Default();
  // The test means something only while the font lacks this code point and has code point 0, whose
  // glyph stands in for it.
  ASSERT_FALSE(f.Has(0x1F3AF));
  ASSERT_TRUE(f.Has(0));
  // The string is built by length because a literal "\0" would arrive as an empty string, which
  // measures 0.
  EXPECT_EQ(f.MeasureWidth("\xF0\x9F\x8E\xAF", 48), f.MeasureWidth(std::string(1, '\0'), 48));
  EXPECT_GT(f.CellCoverage(0x1F3AF), 128);
  // Latin-1 and common punctuation are baked.
  for (uint32_t cp : {0xE9u, 0xFCu, 0x2026u, 0x20ACu, 0xFFFDu}) EXPECT_TRUE(f.Has(cp)) << cp;
}

// The same widget is measured before and after the screen changes, without being rebuilt, so its
// width must follow the canvas scale at the time of the call.
TEST_F(InterfaceTest, TextWidgetsMeasureAtTheCanvasScale) {
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Level", "components": [{"type": "InterfaceRect", "sizeDelta": [800, 200]},
      {"type": "Text", "text": "LEVEL 12", "fontSize": 100}]}]}]})");
  auto* t = Obj("Canvas/Level")->GetComponent<Text>();
  float big = t->preferredWidth();
  EXPECT_NEAR(big, Font::Default().MeasureWidth("LEVEL 12", 100), 1e-3);
  Screen::SetSize(540, 960);
  EXPECT_NEAR(t->preferredWidth(), big * 0.5f, 1e-3);
  TextLayout l = t->Layout();
  ASSERT_EQ(l.lines.size(), 1u);
  // Centred in the 400 x 100 rectangle that the half-size screen gives.
  EXPECT_NEAR(l.lines[0].width, big * 0.5f, 1e-3);
  // The left edge plus the right edge is twice the centre, and the centre is 540 / 2 = 270. A
  // tolerance of 10 on the sum allows 5 pixels on the centre.
  EXPECT_NEAR(l.glyphs.front().quad.x + l.glyphs.back().quad.x + l.glyphs.back().quad.width, 2 * 270.0f, 10);
}

}  // namespace

}  // namespace volley
