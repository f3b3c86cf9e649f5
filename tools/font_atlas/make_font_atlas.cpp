// Bakes the interface font into content: one distance-field atlas (PNG, one
// grey byte a texel) and a JSON table of metrics, glyph cells and kerning,
// so the game parses no font file at run time.
//   make_font_atlas FONT.ttf OUT_DIR   (writes OUT_DIR/interface.png and interface.json)
// The same font gives the same bytes: glyphs go in code point order onto
// shelves, and the table lists them in that order.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <png.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// These must match the game's Font (src/platform/interface/font.h).
constexpr int kAtlasSize = 1024;
constexpr int kBakeSize = 48;
constexpr int kBakePadding = 6;

// Printable ASCII, Latin-1 and the punctuation text is likely to use;
// code point 0 gives the font's missing-glyph box.
std::vector<int> Charset() {
  std::vector<int> cps = {0};
  for (int c = 0x20; c <= 0x7E; c++) cps.push_back(c);
  for (int c = 0xA0; c <= 0xFF; c++) cps.push_back(c);
  for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122, 0xFFFD})
    cps.push_back(c);
  return cps;
}

struct Glyph {
  int codepoint, index, advance;
  int x = 0, y = 0, w = 0, h = 0, offsetX = 0, offsetY = 0;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_font_atlas: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: make_font_atlas FONT.ttf OUT_DIR");
  std::string fontPath = argv[1], outDir = argv[2];
  std::ifstream in(fontPath, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (data.size() < 12 || !stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
    return Fail(fontPath + ": not a TrueType font");
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
  float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(kBakeSize));

  std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  std::vector<Glyph> glyphs;
  int shelfX = 1, shelfY = 1, shelfH = 0;
  for (int cp : Charset()) {
    int index = stbtt_FindGlyphIndex(&font, cp);
    if (index == 0 && cp != 0) continue;  // not in the font: drawn as the missing glyph
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font, index, &advance, &lsb);
    Glyph g{cp, index, advance};
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf =
        stbtt_GetGlyphSDF(&font, scale, index, kBakePadding, 128, 128.0f / kBakePadding, &w, &h, &xoff, &yoff);
    if (sdf) {
      if (shelfX + w + 1 > kAtlasSize) {
        shelfY += shelfH + 1;
        shelfX = 1;
        shelfH = 0;
      }
      if (shelfY + h + 1 > kAtlasSize) return Fail("the glyphs do not fit a " + std::to_string(kAtlasSize) + " atlas");
      for (int y = 0; y < h; y++)
        std::memcpy(&atlas[static_cast<size_t>(shelfY + y) * kAtlasSize + shelfX], sdf + static_cast<size_t>(y) * w,
                    static_cast<size_t>(w));
      stbtt_FreeSDF(sdf, nullptr);
      g.x = shelfX;
      g.y = shelfY;
      g.w = w;
      g.h = h;
      g.offsetX = xoff;
      g.offsetY = yoff;
      shelfX += w + 1;
      shelfH = std::max(shelfH, h);
    }
    glyphs.push_back(g);
  }

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kAtlasSize;
  image.height = kAtlasSize;
  image.format = PNG_FORMAT_GRAY;
  std::string pngPath = outDir + "/interface.png";
  if (!png_image_write_to_file(&image, pngPath.c_str(), 0, atlas.data(), 0, nullptr))
    return Fail(pngPath + ": cannot write the atlas");

  std::string table = "{\n  \"atlas\": \"interface.png\",\n";
  table += "  \"size\": " + std::to_string(kAtlasSize) + ", \"bakeSize\": " + std::to_string(kBakeSize) +
           ", \"padding\": " + std::to_string(kBakePadding) + ",\n";
  table += "  \"ascent\": " + std::to_string(ascent) + ", \"descent\": " + std::to_string(descent) +
           ", \"lineGap\": " + std::to_string(lineGap) + ",\n  \"missing\": 0,\n";
  table += "  \"glyphs\": [\n";
  for (size_t i = 0; i < glyphs.size(); i++) {
    const Glyph& g = glyphs[i];
    table += "    [" + std::to_string(g.codepoint) + ", " + std::to_string(g.advance) + ", " + std::to_string(g.x) +
             ", " + std::to_string(g.y) + ", " + std::to_string(g.w) + ", " + std::to_string(g.h) + ", " +
             std::to_string(g.offsetX) + ", " + std::to_string(g.offsetY) + "]" +
             (i + 1 < glyphs.size() ? ",\n" : "\n");
  }
  table += "  ],\n  \"kerning\": [\n";
  std::string pairs;
  for (const Glyph& a : glyphs)
    for (const Glyph& b : glyphs) {
      int k = stbtt_GetGlyphKernAdvance(&font, a.index, b.index);
      if (k == 0) continue;
      if (!pairs.empty()) pairs += ",\n";
      pairs +=
          "    [" + std::to_string(a.codepoint) + ", " + std::to_string(b.codepoint) + ", " + std::to_string(k) + "]";
    }
  table += pairs + (pairs.empty() ? "" : "\n") + "  ]\n}\n";
  std::string tablePath = outDir + "/interface.json";
  std::ofstream out(tablePath, std::ios::binary);
  out << table;
  out.close();
  if (!out) return Fail(tablePath + ": cannot write the table");
  std::printf("%s: %zu glyphs; %s\n", tablePath.c_str(), glyphs.size(), pngPath.c_str());
  return 0;
}
