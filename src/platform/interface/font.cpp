/*
 * Loads a TrueType font through stb_truetype, whose function bodies the define below the comment
 * pulls into this translation unit, and turns UTF-8 text into positioned quads. Layout decodes the
 * text, breaks it into lines, then places each glyph, baking it into the atlas on first use.
 * Metrics and atlas cells share one cache entry per code point, so measuring alone fills in the
 * metrics and leaves the atlas untouched. Widths are summed in font units and scaled to pixels at
 * the end.
 */
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/interface/font.h"

namespace volley {

#ifndef VOLLEY_FONT_FILE
#define VOLLEY_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

// Defined here so that font.h does not need the stb header.
struct Font::Info {
  stbtt_fontinfo font;
};

// The pointer argument is never read; its type only selects this overload.
const std::vector<std::pair<const char*, TextAlignment>>& EnumNames(TextAlignment*) {
  static const std::vector<std::pair<const char*, TextAlignment>> names = {
      {"UpperLeft", TextAlignment::UpperLeft},       {"UpperCenter", TextAlignment::UpperCenter},
      {"UpperRight", TextAlignment::UpperRight},     {"MiddleLeft", TextAlignment::MiddleLeft},
      {"MiddleCenter", TextAlignment::MiddleCenter}, {"MiddleRight", TextAlignment::MiddleRight},
      {"LowerLeft", TextAlignment::LowerLeft},       {"LowerCenter", TextAlignment::LowerCenter},
      {"LowerRight", TextAlignment::LowerRight}};
  return names;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte's high bits give the length. 0 marks a byte that cannot start a sequence, such
    // as a stray continuation byte.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      i++;
      continue;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; k++) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
      // 0xE9.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would give 0, below the 0x80 that two bytes require),
    // surrogates and values beyond Unicode. Only one byte is skipped, so decoding picks up again
    // at the next valid character: E2 28 A1 gives U+FFFD, "(", U+FFFD.
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i++;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

std::unique_ptr<Font> Font::Load(const std::string& path) {
  std::unique_ptr<Font> f(new Font());
  // One read of the file's size: a stream copied a byte at a time took 5 ms of the first frame.
  if (!Files::ReadBytes(path, f->data_))
    throw ContentError(path + ": the font file cannot be read (expected a TrueType font)");
  f->path_ = path;
  f->info_ = std::make_unique<Info>();
  // The stb calls take no data length, so a file under 12 bytes gets -1 here and ends in the same
  // error as one that is not a font.
  int offset = f->data_.size() >= 12 ? stbtt_GetFontOffsetForIndex(f->data_.data(), 0) : -1;
  // The font info keeps pointing into data_, so data_ must stay unchanged for as long as the Font
  // lives.
  if (offset < 0 || !stbtt_InitFont(&f->info_->font, f->data_.data(), offset))
    throw ContentError(path + ": byte 0: expected a TrueType font, got something else");
  int a, d, g;
  stbtt_GetFontVMetrics(&f->info_->font, &a, &d, &g);
  // The descent is normally negative, and a - d is the divisor in the scale computed below.
  if (a - d <= 0) throw ContentError(path + ": font header: expected an ascent above the descent");
  f->ascent_ = static_cast<float>(a);
  f->descent_ = static_cast<float>(d);
  f->lineGap_ = static_cast<float>(g);
  // The scale for a height of one pixel, to be multiplied by the wanted size. With ascent 1900 and
  // descent -500, one unit is 1/2400 pixel here and 0.02 pixels at size 48.
  f->unitsToPx_ = stbtt_ScaleForPixelHeight(&f->info_->font, 1.0f);
  f->atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  return f;
}

Font& Font::Default() {
  // If Load throws, the static stays uninitialised and the next call tries again.
  static std::unique_ptr<Font> font = Load(VOLLEY_FONT_FILE);
  return *font;
}

// Must stand where Info is complete, because unique_ptr deletes it here.
Font::~Font() = default;

float Font::LineHeight(float pixelSize) const { return (ascent_ - descent_ + lineGap_) * unitsToPx_ * pixelSize; }
float Font::Ascent(float pixelSize) const { return ascent_ * unitsToPx_ * pixelSize; }

// Fills the cache on first request, so even const calls write to glyphs_ and must not overlap on
// different threads. Map nodes do not move on insertion, which lets callers hold a pointer to the
// previous glyph while looking up the next. A code point the font lacks gets index 0, the font's
// missing-glyph shape.
const Font::Glyph& Font::Metrics(uint32_t codepoint) const {
  auto [it, fresh] = glyphs_.try_emplace(codepoint);
  Glyph& g = it->second;
  if (fresh) {
    g.index = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint));
    int adv, lsb;
    stbtt_GetGlyphHMetrics(&info_->font, g.index, &adv, &lsb);
    g.advance = static_cast<float>(adv);
  }
  return g;
}

Font::Glyph& Font::GetGlyph(uint32_t codepoint, bool bake) {
  Glyph& g = const_cast<Glyph&>(Metrics(codepoint));
  if (!bake || g.baked) return g;
  // Set before the attempt, so a blank or a glyph that found no room is not tried again on every
  // layout.
  g.baked = true;
  float scale = stbtt_ScaleForPixelHeight(&info_->font, static_cast<float>(kBakeSize));
  int w = 0, h = 0, xoff = 0, yoff = 0;
  // The value drops by 128 / 6, about 21.3, per texel away from the edge: 64 at three texels
  // outside and 0 at six.
  unsigned char* sdf =
      stbtt_GetGlyphSDF(&info_->font, scale, g.index, kBakePadding, 128, 128.0f / kBakePadding, &w, &h, &xoff, &yoff);
  if (!sdf) return g;  // a blank
  // Cells fill a shelf from left to right; when the next one does not fit, a new shelf opens below
  // the tallest cell so far, with one empty texel between neighbours. At shelfX_ 990 a cell 40
  // wide would need 1031, so it moves down.
  if (shelfX_ + w + 1 > kAtlasSize) {
    shelfY_ += shelfH_ + 1;
    shelfX_ = 1;
    shelfH_ = 0;
  }
  // The glyph keeps cellW 0, so Layout gives it an empty quad but still advances the pen.
  if (shelfY_ + h + 1 > kAtlasSize || w + 2 > kAtlasSize) {
    static bool warned = false;
    if (!warned) Log::Warning(path_ + ": the glyph atlas is full; further glyphs are not drawn");
    warned = true;
    stbtt_FreeSDF(sdf, nullptr);
    return g;
  }
  for (int y = 0; y < h; y++)
    std::copy(sdf + static_cast<std::ptrdiff_t>(y) * w, sdf + static_cast<std::ptrdiff_t>(y + 1) * w,
              atlas_.begin() + static_cast<std::ptrdiff_t>(shelfY_ + y) * kAtlasSize + shelfX_);
  stbtt_FreeSDF(sdf, nullptr);
  g.cellX = shelfX_;
  g.cellY = shelfY_;
  g.cellW = w;
  g.cellH = h;
  g.offsetX = static_cast<float>(xoff);
  g.offsetY = static_cast<float>(yoff);
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  // Bumped only once the pixels and the cell are in place; blanks leave it alone.
  atlasVersion_++;
  return g;
}

float Font::Kern(const Glyph& a, const Glyph& b) const {
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&info_->font, a.index, b.index));
}

// Bakes the glyph if needed, so this can change the atlas and its version.
int Font::CellCoverage(uint32_t codepoint) {
  Glyph& g = GetGlyph(codepoint, true);
  int best = 0;
  for (int y = 0; y < g.cellH; y++)
    for (int x = 0; x < g.cellW; x++)
      best = std::max(best, static_cast<int>(atlas_[static_cast<size_t>(g.cellY + y) * kAtlasSize + g.cellX + x]));
  return best;
}

namespace {
// Splits at "\n" into paragraphs of code points.
std::vector<std::vector<uint32_t>> Paragraphs(const std::vector<uint32_t>& cps) {
  // Starting with one paragraph makes empty text yield one empty line, and "a\n" yield two.
  // Dropping "\r" makes "\r\n" a single break.
  std::vector<std::vector<uint32_t>> out(1);
  for (uint32_t c : cps) {
    if (c == '\n')
      out.emplace_back();
    else if (c != '\r')
      out.back().push_back(c);
  }
  return out;
}
}  // namespace

float Font::MeasureWidth(const std::string& utf8, float pixelSize) const {
  float best = 0;
  for (auto& para : Paragraphs(DecodeUtf8(utf8))) {
    float units = 0;
    const Glyph* prev = nullptr;
    for (uint32_t c : para) {
      const Glyph& g = Metrics(c);
      if (prev) units += Kern(*prev, g);
      units += g.advance;
      prev = &g;
    }
    best = std::max(best, units * unitsToPx_ * pixelSize);
  }
  return best;
}

TextLayout Font::Layout(const std::string& utf8, const ScreenRect& box, const TextSettings& settings) {
  TextLayout out;
  float ps = settings.pixelSize;
  // Also catches NaN; the result then has no lines at all.
  if (!(ps > 0)) return out;
  auto widthOf = [&](const std::vector<uint32_t>& line) {
    float units = 0;
    const Glyph* prev = nullptr;
    for (uint32_t c : line) {
      const Glyph& g = Metrics(c);
      if (prev) units += Kern(*prev, g);
      units += g.advance;
      prev = &g;
    }
    return units * unitsToPx_ * ps;
  };

  std::vector<std::vector<uint32_t>> lines;
  for (auto& para : Paragraphs(DecodeUtf8(utf8))) {
    if (!settings.wrap || box.width <= 0) {
      lines.push_back(para);
      continue;
    }
    // Greedy by words; a run of blanks between words becomes one.
    std::vector<std::vector<uint32_t>> words(1);
    for (uint32_t c : para) {
      if (c == ' ') {
        // Leading blanks open no new word, and the empty word a trailing blank leaves is removed
        // below: "  ab  cd " gives "ab" and "cd".
        if (!words.back().empty()) words.emplace_back();
      } else {
        words.back().push_back(c);
      }
    }
    if (words.back().empty() && words.size() > 1) words.pop_back();
    std::vector<uint32_t> line = words[0];
    for (size_t i = 1; i < words.size(); i++) {
      std::vector<uint32_t> candidate = line;
      candidate.push_back(' ');
      candidate.insert(candidate.end(), words[i].begin(), words[i].end());
      // The whole candidate is measured again so that kerning around the blank counts. The small
      // tolerance keeps rounding from wrapping text in a box sized to its own width.
      if (widthOf(candidate) <= box.width + 0.01f) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = words[i];
      }
    }
    lines.push_back(std::move(line));
  }

  float lineH = LineHeight(ps) * settings.lineSpacing;
  float contentH = (ascent_ - descent_) * unitsToPx_ * ps;
  float total = lineH * static_cast<float>(lines.size());
  float top;
  switch (settings.alignment) {
    case TextAlignment::UpperLeft:
    case TextAlignment::UpperCenter:
    case TextAlignment::UpperRight:
      top = box.y + box.height;
      break;
    case TextAlignment::MiddleLeft:
    case TextAlignment::MiddleCenter:
    case TextAlignment::MiddleRight:
      top = box.y + box.height * 0.5f + total * 0.5f;
      break;
    default:
      // The three lower alignments: the last line's bottom rests on box.y.
      top = box.y + total;
      break;
  }
  // Relies on the enum listing left, centre and right in turn for each row: MiddleRight is 5, and
  // 5 % 3 is 2.
  int column = static_cast<int>(settings.alignment) % 3;  // 0 left, 1 centre, 2 right
  float k = ps / static_cast<float>(kBakeSize);
  float inv = 1.0f / static_cast<float>(kAtlasSize);
  out.height = total;
  for (size_t li = 0; li < lines.size(); li++) {
    TextLine tl;
    tl.firstGlyph = out.glyphs.size();
    tl.width = widthOf(lines[li]);
    // Spacing beyond the glyph height is split evenly above and below. With top 600, lineH 60,
    // contentH 48 and ascent 38, the second baseline is 600 - 60 - 6 - 38 = 496.
    tl.baseline = top - lineH * static_cast<float>(li) - (lineH - contentH) * 0.5f - Ascent(ps);
    float pen = column == 0   ? box.x
                : column == 1 ? box.x + (box.width - tl.width) * 0.5f
                              : box.x + box.width - tl.width;
    const Glyph* prev = nullptr;
    for (uint32_t c : lines[li]) {
      Glyph& g = GetGlyph(c, true);
      if (prev) pen += Kern(*prev, g) * unitsToPx_ * ps;
      PlacedGlyph pg;
      pg.codepoint = c;
      pg.line = static_cast<int>(li);
      if (g.cellW > 0) {
        float h = static_cast<float>(g.cellH) * k;
        // offsetY counts downward from the baseline while the screen counts upward, hence the
        // minus: -40 at k 0.5 puts the top 20 pixels above the baseline.
        float topY = tl.baseline - g.offsetY * k;
        pg.quad = {pen + g.offsetX * k, topY - h, static_cast<float>(g.cellW) * k, h};
        pg.uvMin = {static_cast<float>(g.cellX) * inv, static_cast<float>(g.cellY) * inv};
        pg.uvMax = {static_cast<float>(g.cellX + g.cellW) * inv, static_cast<float>(g.cellY + g.cellH) * inv};
      } else {
        // Glyphs without a cell still get an entry, so a line has one placed glyph per code point.
        pg.quad = {pen, tl.baseline, 0, 0};
      }
      out.glyphs.push_back(pg);
      pen += g.advance * unitsToPx_ * ps;
      prev = &g;
    }
    tl.glyphCount = out.glyphs.size() - tl.firstGlyph;
    out.width = std::max(out.width, tl.width);
    out.lines.push_back(tl);
  }
  return out;
}

}  // namespace volley
