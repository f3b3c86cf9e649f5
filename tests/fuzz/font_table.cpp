// Font tables: any text either loads a font whose every glyph lies inside
// the atlas and lays out to finite quads, or is refused with a ContentError
// naming the table. The atlas is the shipped one beside it.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/core/json.h"
#include "platform/interface/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  static const std::string path = std::string(VOLLEY_FUZZ_CONTENT_DIR) + "/fonts/fuzz.json";
  std::string text = fuzz::Text(data, size);
  try {
    auto font = Font::Parse(text, path);
    // Every code point a byte of the input names, and some it does not:
    // reading a cell outside the atlas is what the sanitizer would catch.
    std::string sample = "AVAWAY To 0123 \xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xAF";
    for (size_t i = 0; i < size && i < 64; i++) {
      font->CellCoverage(data[i]);
      sample += static_cast<char>(data[i] & 0x7F);
    }
    TextLayout l = font->Layout(sample, {0, 0, 300, 300}, {});
    for (const PlacedGlyph& g : l.glyphs)
      if (!std::isfinite(g.quad.x) || !std::isfinite(g.quad.width) || g.uvMin.x < 0 || g.uvMax.x > 1 || g.uvMin.y < 0 ||
          g.uvMax.y > 1)
        std::abort();
    if (!std::isfinite(font->MeasureWidth(sample, 48)) || !(font->LineHeight(48) > 0)) std::abort();
  } catch (const ContentError& e) {
    if (std::string(e.what()).find(path.substr(0, path.size() - 9)) == std::string::npos) std::abort();
  }
  return 0;
}
