// Level pictures: any bytes either read as a picture whose every pixel can
// be asked for, or are refused with a ContentError naming the file.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/core/json.h"
#include "platform/core/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  try {
    Picture p = Picture::FromBytes(data, size, "levels/fuzz.png");
    if (p.width() < 1 || p.height() < 1 || p.width() > Picture::kMaxSide || p.height() > Picture::kMaxSide)
      std::abort();
    // Corners and one step outside: the reader's bounds are what placement relies on.
    for (int x : {-1, 0, p.width() - 1, p.width()})
      for (int y : {-1, 0, p.height() - 1, p.height()}) {
        Color c = p.GetPixel(x, y);
        if (c.r < 0 || c.r > 1 || c.a < 0 || c.a > 1) std::abort();
      }
  } catch (const ContentError& e) {
    if (std::string(e.what()).rfind("levels/fuzz.png", 0) != 0) std::abort();
  }
  return 0;
}
