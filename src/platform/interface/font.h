// The interface font: metrics and layout on the CPU, glyphs baked on demand
// as signed distance fields into one atlas so any size and an outline come
// from the same pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/interface/canvas.h"

namespace volley {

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
  // Throws ContentError naming the file when it cannot be read or parsed.
  static std::unique_ptr<Font> Load(const std::string& path);
  // DejaVu Sans Bold, loaded once.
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
  // row 0 at the top. Baking happens in Layout.
  static constexpr int kAtlasSize = 1024;
  static constexpr int kBakeSize = 48;    // pixel size glyphs are baked at
  static constexpr int kBakePadding = 6;  // distance field reach in texels
  const std::vector<uint8_t>& atlas() const { return atlas_; }
  // Bumped whenever new glyphs land in the atlas (the renderer re-uploads).
  uint64_t atlasVersion() const { return atlasVersion_; }
  // Largest distance-field value in a glyph's cell (0 when it has none);
  // for checking that glyphs actually landed.
  int CellCoverage(uint32_t codepoint);

 private:
  Font() = default;
  struct Glyph {
    int index = 0;
    float advance = 0;                               // font units
    int cellX = 0, cellY = 0, cellW = 0, cellH = 0;  // atlas texels
    float offsetX = 0, offsetY = 0;                  // bake pixels, top-left of cell from the pen, y down
    bool baked = false;
  };
  // Metrics are cached even from const callers; baking needs a non-const font.
  Glyph& GetGlyph(uint32_t codepoint, bool bake);
  const Glyph& Metrics(uint32_t codepoint) const;
  float Kern(const Glyph& a, const Glyph& b) const;

  std::string path_;
  std::vector<unsigned char> data_;
  struct Info;
  std::unique_ptr<Info> info_;
  float unitsToPx_ = 0;                           // font units to pixels at pixel size 1
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // font units
  mutable std::map<uint32_t, Glyph> glyphs_;
  std::vector<uint8_t> atlas_;
  uint64_t atlasVersion_ = 0;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace volley
