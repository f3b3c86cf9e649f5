/*
 * Loads a font from a JSON glyph table and a PNG atlas, then measures text and places its glyphs
 * on the screen. Load and Parse both go through ReadTable, which checks the values it reads, so
 * the later code indexes the atlas and scales units without checking again. Text passes through
 * DecodeUtf8 and Paragraphs; Layout then wraps, aligns and places it, with Metrics and Kern
 * supplying the spacing. Two scales are in play: advances and kerning are in font units, while
 * cells and their offsets are in atlas pixels at the bake size.
 */
#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"
#include "platform/interface/font.h"

namespace volley {

// The unnamed pointer carries no data; its type alone selects this overload.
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
    // The lead byte gives the length, 0 for a byte that cannot start a character. For C3 A9, C3 >>
    // 5 is 6, so two bytes: 3 from the lead, shifted by 6, joined with 0x29, makes 0xE9.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      // Only one byte is skipped after an error, so a good character right behind a broken one
      // survives: C3 41 gives U+FFFD and then "A".
      i++;
      continue;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; k++) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The smallest code point each length may hold. C0 80 decodes to 0, below 0x80, and is refused
    // as an overlong form.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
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

namespace {

// Bounds a table value must keep: font units fit 16 bits, cells the atlas.
constexpr long long kMaxFontUnits = 65535;

long long IntIn(const JsonDoc& doc, const Json& v, const std::string& ptr, const std::string& what, long long lo,
                long long hi) {
  long long n = RequireInteger(doc, v, ptr, what);
  if (n < lo || n > hi)
    doc.Fail(ptr,
             what + ": expected " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + std::to_string(n));
  return n;
}

const Json& ListAt(const JsonDoc& doc, const Json& row, const std::string& ptr, const std::string& what, size_t n) {
  if (!row.is_array() || row.size() != n)
    JsonExpect(doc, ptr, what, "a list of " + std::to_string(n) + " integers", row);
  return row;
}

}  // namespace

std::unique_ptr<Font> Font::Load(const std::string& tablePath) {
  std::unique_ptr<Font> f(new Font());
  f->path_ = tablePath;
  JsonDoc doc = LoadJsonFile(tablePath, tablePath, "font table");
  f->ReadTable(doc);
  return f;
}

std::unique_ptr<Font> Font::Parse(const std::string& text, const std::string& tablePath) {
  std::unique_ptr<Font> f(new Font());
  f->path_ = tablePath;
  f->ReadTable(ParseJson(text, tablePath));
  return f;
}

void Font::ReadTable(const JsonDoc& doc) {
  const Json& root = doc.root;
  if (!root.is_object()) JsonExpect(doc, "", "the font table", "an object with \"glyphs\"", root);
  auto field = [&](const char* key, long long lo, long long hi) {
    return IntIn(doc, RequireMember(doc, root, "", key), JsonPointerChild("", key), std::string("field '") + key + "'",
                 lo, hi);
  };
  // The overlay's shader and layout are built around these three.
  field("size", kAtlasSize, kAtlasSize);
  field("bakeSize", kBakeSize, kBakeSize);
  field("padding", kBakePadding, kBakePadding);
  long long a = field("ascent", -kMaxFontUnits, kMaxFontUnits);
  long long d = field("descent", -kMaxFontUnits, kMaxFontUnits);
  // Descent is negative below the baseline, so this difference is the full height. Ascent 1900 and
  // descent -500 make 2400 units, and at pixel size 24 one unit is 0.01 pixel.
  if (a - d <= 0) doc.Fail("/ascent", "field 'ascent': expected an ascent above the descent");
  ascent_ = static_cast<float>(a);
  descent_ = static_cast<float>(d);
  lineGap_ = static_cast<float>(field("lineGap", 0, kMaxFontUnits));
  // As the font's own scale for a pixel height of one.
  unitsToPx_ = 1.0f / static_cast<float>(a - d);

  const Json& list = RequireMember(doc, root, "", "glyphs");
  if (!list.is_array() || list.empty()) JsonExpect(doc, "/glyphs", "field 'glyphs'", "a non-empty list", list);
  for (size_t i = 0; i < list.size(); i++) {
    std::string ptr = JsonPointerChild("/glyphs", i);
    std::string what = "glyph " + std::to_string(i);
    const Json& row = ListAt(doc, list[i], ptr, what, 8);
    auto at = [&](size_t k, const char* name, long long lo, long long hi) {
      return IntIn(doc, row[k], JsonPointerChild(ptr, k), what + " " + name, lo, hi);
    };
    Glyph g;
    g.codepoint = static_cast<uint32_t>(at(0, "code point", 0, 0x10FFFF));
    g.advance = static_cast<float>(at(1, "advance", 0, kMaxFontUnits));
    g.cellX = static_cast<int>(at(2, "x", 0, kAtlasSize));
    g.cellY = static_cast<int>(at(3, "y", 0, kAtlasSize));
    // The limit depends on the x just read, so the cell cannot reach past the atlas edge.
    // CellCoverage indexes the atlas relying on this.
    g.cellW = static_cast<int>(at(4, "width", 0, kAtlasSize - g.cellX));
    g.cellH = static_cast<int>(at(5, "height", 0, kAtlasSize - g.cellY));
    g.offsetX = static_cast<float>(at(6, "offsetX", -kAtlasSize, kAtlasSize));
    g.offsetY = static_cast<float>(at(7, "offsetY", -kAtlasSize, kAtlasSize));
    if (!glyphs_.emplace(g.codepoint, g).second)
      doc.Fail(JsonPointerChild(ptr, 0), what + ": code point " + std::to_string(g.codepoint) +
                                             " is listed twice; expected each code point once");
  }
  uint32_t missing = static_cast<uint32_t>(field("missing", 0, 0x10FFFF));
  auto m = glyphs_.find(missing);
  if (m == glyphs_.end()) doc.Fail("/missing", "field 'missing': expected the code point of a glyph in the table");
  // Points into glyphs_, so that entry must outlive every lookup. The line above must not return
  // from Fail, or m would be the end iterator here.
  missing_ = &m->second;

  if (auto k = root.find("kerning"); k != root.end()) {
    if (!k->is_array()) JsonExpect(doc, "/kerning", "field 'kerning'", "a list of [first, second, units]", *k);
    for (size_t i = 0; i < k->size(); i++) {
      std::string ptr = JsonPointerChild("/kerning", i);
      std::string what = "kerning pair " + std::to_string(i);
      const Json& row = ListAt(doc, (*k)[i], ptr, what, 3);
      uint32_t first = 0, second = 0;
      for (size_t s = 0; s < 2; s++) {
        uint32_t cp = static_cast<uint32_t>(IntIn(doc, row[s], JsonPointerChild(ptr, s), what, 0, 0x10FFFF));
        if (!glyphs_.count(cp))
          doc.Fail(JsonPointerChild(ptr, s),
                   what + ": expected the code point of a glyph in the table, got " + std::to_string(cp));
        (s == 0 ? first : second) = cp;
      }
      float units = static_cast<float>(
          IntIn(doc, row[2], JsonPointerChild(ptr, 2), what + " units", -kMaxFontUnits, kMaxFontUnits));
      // The first code point fills the upper 32 bits and the second the lower, so "AV" and "VA"
      // are separate pairs. Kern must build its key the same way.
      if (!kerning_.emplace((static_cast<uint64_t>(first) << 32) | second, units).second)
        doc.Fail(ptr, what + ": the pair is listed twice; expected each pair once");
    }
  }

  const Json& name = RequireMember(doc, root, "", "atlas");
  const std::string& file = RequireString(doc, name, "/atlas", "field 'atlas'");
  if (file.empty() || file.find('/') != std::string::npos || file[0] == '.')
    doc.Fail("/atlas", "field 'atlas': expected the name of a PNG file beside the table, got \"" + file + "\"");
  // Keeps the final slash: "fonts/a.json" gives "fonts/". Without a slash npos + 1 wraps to 0 and
  // the folder is empty.
  std::string dir = path_.substr(0, path_.find_last_of('/') + 1);
  Picture pic = Picture::LoadPng(dir + file);
  if (pic.width() != kAtlasSize || pic.height() != kAtlasSize)
    throw ContentError(dir + file + ": the font atlas is " + std::to_string(pic.width()) + "x" +
                       std::to_string(pic.height()) + ", expected " + std::to_string(kAtlasSize) + "x" +
                       std::to_string(kAtlasSize));
  // The picture's rows start at the bottom; the atlas's at the top. Its grey is in red.
  const std::vector<unsigned char>& rgba = pic.Rgba();
  atlas_.resize(static_cast<size_t>(kAtlasSize) * kAtlasSize);
  for (int y = 0; y < kAtlasSize; y++) {
    // Flips the rows: atlas row 0 comes from the picture's last row, four bytes per pixel.
    const unsigned char* src = &rgba[static_cast<size_t>(kAtlasSize - 1 - y) * kAtlasSize * 4];
    uint8_t* dst = &atlas_[static_cast<size_t>(y) * kAtlasSize];
    for (int x = 0; x < kAtlasSize; x++) dst[x] = src[static_cast<size_t>(x) * 4];
  }
  atlasVersion_ = 1;
}

// Loaded on the first call and shared from then on. If loading throws, the next call tries again.
Font& Font::Default() {
  static std::unique_ptr<Font> font = Load(Files::InContent("fonts/interface.json"));
  return *font;
}

Font::~Font() = default;

// The pixel size spans ascent to descent; the line gap comes on top. With 1900, -500 and a gap of
// 100, size 24 gives 25.
float Font::LineHeight(float pixelSize) const { return (ascent_ - descent_ + lineGap_) * unitsToPx_ * pixelSize; }
float Font::Ascent(float pixelSize) const { return ascent_ * unitsToPx_ * pixelSize; }

const Font::Glyph& Font::Metrics(uint32_t codepoint) const {
  auto it = glyphs_.find(codepoint);
  if (it != glyphs_.end()) return it->second;
  // Shared by all fonts, so only the first missing code point of the process is warned about.
  static bool warned = false;
  if (!warned)
    Log::Warning(path_ + ": no glyph for code point " + std::to_string(codepoint) +
                 "; such characters are drawn as the missing glyph");
  warned = true;
  return *missing_;
}

// The result is in font units, 0 for an unlisted pair; callers scale it to pixels.
float Font::Kern(const Glyph& a, const Glyph& b) const {
  auto it = kerning_.find((static_cast<uint64_t>(a.codepoint) << 32) | b.codepoint);
  return it == kerning_.end() ? 0.0f : it->second;
}

// The strongest atlas value in the glyph's cell, 0 when the cell is empty. An unknown code point
// reports the missing glyph's cell.
int Font::CellCoverage(uint32_t codepoint) const {
  const Glyph& g = Metrics(codepoint);
  int best = 0;
  for (int y = 0; y < g.cellH; y++)
    for (int x = 0; x < g.cellW; x++)
      best = std::max(best, static_cast<int>(atlas_[static_cast<size_t>(g.cellY + y) * kAtlasSize + g.cellX + x]));
  return best;
}

namespace {
// Splits at "\n" into paragraphs of code points.
std::vector<std::vector<uint32_t>> Paragraphs(const std::vector<uint32_t>& cps) {
  // Starting with one paragraph makes empty text one empty line, and "a" with a trailing newline
  // two. Carriage returns are dropped.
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

// The widest paragraph without wrapping. Kerning starts afresh in each one.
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
  // Also true for NaN; the layout then has no lines at all.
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
        if (!words.back().empty()) words.emplace_back();
      } else {
        words.back().push_back(c);
      }
    }
    // A trailing blank leaves an empty last word. A paragraph of blanks alone keeps its single
    // empty word and so still makes a line.
    if (words.back().empty() && words.size() > 1) words.pop_back();
    std::vector<uint32_t> line = words[0];
    for (size_t i = 1; i < words.size(); i++) {
      std::vector<uint32_t> candidate = line;
      candidate.push_back(' ');
      candidate.insert(candidate.end(), words[i].begin(), words[i].end());
      // The small allowance absorbs rounding, so text that exactly fills the box does not wrap. A
      // word wider than the box is not split; it sticks out on its own line.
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
      // Centres the block of lines. In a box of height 100 at y 0, two lines of 25 start at 75
      // here, at 100 for the upper cases and at 50 for the lower ones.
      top = box.y + box.height * 0.5f + total * 0.5f;
      break;
    default:
      top = box.y + total;
      break;
  }
  // Needs the enumerators numbered from 0 in rows of left, centre, right.
  int column = static_cast<int>(settings.alignment) % 3;  // 0 left, 1 centre, 2 right
  // Brings atlas pixels from the bake size to the wanted size; advances use unitsToPx_ instead.
  float k = ps / static_cast<float>(kBakeSize);
  float inv = 1.0f / static_cast<float>(kAtlasSize);
  out.height = total;
  for (size_t li = 0; li < lines.size(); li++) {
    TextLine tl;
    tl.firstGlyph = out.glyphs.size();
    tl.width = widthOf(lines[li]);
    // Spacing beyond the content height is split evenly above and below. With top 100, line height
    // 25, content 24 and ascent 19, the first baseline is 100 - 0.5 - 19 = 80.5 and the second
    // 55.5.
    tl.baseline = top - lineH * static_cast<float>(li) - (lineH - contentH) * 0.5f - Ascent(ps);
    float pen = column == 0   ? box.x
                : column == 1 ? box.x + (box.width - tl.width) * 0.5f
                              : box.x + box.width - tl.width;
    const Glyph* prev = nullptr;
    for (uint32_t c : lines[li]) {
      const Glyph& g = Metrics(c);
      if (prev) pen += Kern(*prev, g) * unitsToPx_ * ps;
      PlacedGlyph pg;
      pg.codepoint = c;
      pg.line = static_cast<int>(li);
      if (g.cellW > 0) {
        float h = static_cast<float>(g.cellH) * k;
        // Screen y grows upward but offsetY grows downward, so a negative offset puts the cell's
        // top above the baseline.
        float topY = tl.baseline - g.offsetY * k;
        pg.quad = {pen + g.offsetX * k, topY - h, static_cast<float>(g.cellW) * k, h};
        // Atlas rows run from the top, so uvMin belongs to the quad's upper left corner, although
        // quad.y is its lower edge.
        pg.uvMin = {static_cast<float>(g.cellX) * inv, static_cast<float>(g.cellY) * inv};
        pg.uvMax = {static_cast<float>(g.cellX + g.cellW) * inv, static_cast<float>(g.cellY + g.cellH) * inv};
      } else {
        // A glyph without a cell, such as a blank, still gets an entry of zero size, so each code
        // point of the line has one. Wrapping drops blanks, so these indexes do not match
        // positions in the text.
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
