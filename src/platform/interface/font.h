// The interface font: metrics and layout on the CPU over glyphs baked ahead
// of time (tools/font_atlas) as signed distance fields into one atlas, so any
// size and an outline come from the same pixels. No font file is parsed at
// run time: the game reads a PNG and a table, and checks both.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/interface/canvas.h"

namespace volley {

struct JsonDoc;

enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
const std::vector<std::pair<const char*, TextAlignment>>& EnumNames(TextAlignment*);

// One glyph placed on the screen: its quad in pixels and its atlas cell.
struct PlacedGlyph {
  uint32_t codepoint = 0;
  ScreenRect quad;       // empty for blanks
  Vector2 uvMin, uvMax;  // in the atlas, 0..1
  int line = 0;
};

struct TextLine {
  size_t firstGlyph = 0, glyphCount = 0;
  float width = 0;     // advance width in pixels
  float baseline = 0;  // screen y of the baseline
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;
  float width = 0;   // widest line
  float height = 0;  // lines times line height
};

struct TextSettings {
  float pixelSize = 48;   // the font's ascent-to-descent height in pixels
  float lineSpacing = 1;  // times the font's line height
  bool wrap = true;       // break at blanks to stay inside the box width
  TextAlignment alignment = TextAlignment::UpperLeft;
};

class Font {
 public:
  // Reads a baked font table and the atlas it names (beside it):
  //   { "atlas": "interface.png", "size": 1024, "bakeSize": 48, "padding": 6,
  //     "ascent": 1901, "descent": -483, "lineGap": 0, "missing": 0,
  //     "glyphs": [[codepoint, advance, x, y, width, height, offsetX, offsetY], ...],
  //     "kerning": [[first, second, units], ...] }
  // Metrics are in font units; cells in atlas texels from the top left,
  // offsets in bake pixels from the pen to the cell's top left, y down.
  // `missing` is the glyph drawn for code points the table lacks.
  // Throws ContentError naming the file and the place when anything is off.
  static std::unique_ptr<Font> Load(const std::string& tablePath);
  // The same from a table's text; the atlas is still read beside `tablePath`.
  static std::unique_ptr<Font> Parse(const std::string& text, const std::string& tablePath);
  // fonts/interface.json in the content folder (DejaVu Sans Bold), loaded once.
  static Font& Default();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& path() const { return path_; }
  float LineHeight(float pixelSize) const;
  float Ascent(float pixelSize) const;
  // Advance width of one line of text (no wrapping), kerning included.
  float MeasureWidth(const std::string& utf8, float pixelSize) const;
  // Lays the text out in `box` (screen pixels, y up). Lines break at "\n"
  // and, when wrapping, before a word that would cross the box's right
  // edge; a word wider than the box stays whole on its own line.
  TextLayout Layout(const std::string& utf8, const ScreenRect& box, const TextSettings& settings);

  // The atlas: one byte per texel, 128 on a glyph's edge, growing inward;
  // row 0 at the top.
  static constexpr int kAtlasSize = 1024;
  static constexpr int kBakeSize = 48;    // pixel size glyphs are baked at
  static constexpr int kBakePadding = 6;  // distance field reach in texels
  const std::vector<uint8_t>& atlas() const { return atlas_; }
  // Changes whenever the atlas does (the renderer re-uploads).
  uint64_t atlasVersion() const { return atlasVersion_; }
  // Largest distance-field value in a glyph's cell (0 when it has none);
  // for checking that glyphs actually landed.
  int CellCoverage(uint32_t codepoint) const;
  // Glyphs the table holds, and code points that fell back to the missing glyph.
  size_t GlyphCount() const { return glyphs_.size(); }
  bool Has(uint32_t codepoint) const { return glyphs_.count(codepoint) != 0; }

 private:
  Font() = default;
  struct Glyph {
    uint32_t codepoint = 0;                          // its key in the table
    float advance = 0;                               // font units
    int cellX = 0, cellY = 0, cellW = 0, cellH = 0;  // atlas texels
    float offsetX = 0, offsetY = 0;                  // bake pixels, top-left of cell from the pen, y down
  };
  void ReadTable(const JsonDoc& doc);
  // The code point's glyph, or the missing glyph.
  const Glyph& Metrics(uint32_t codepoint) const;
  float Kern(const Glyph& a, const Glyph& b) const;

  std::string path_;
  float unitsToPx_ = 0;                           // font units to pixels at pixel size 1
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // font units
  std::map<uint32_t, Glyph> glyphs_;
  const Glyph* missing_ = nullptr;
  std::map<uint64_t, float> kerning_;  // first << 32 | second, font units
  std::vector<uint8_t> atlas_;
  uint64_t atlasVersion_ = 0;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace volley
