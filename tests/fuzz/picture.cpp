// Level pictures: any bytes either read as a picture whose every pixel can
// be asked for, or are refused with a ContentError naming the file. As an
// asset, the start-up check of the file's chunks reads the same bytes, and
// a picture it lets through decodes on first use or is refused the same way.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/core/json.h"
#include "platform/core/picture.h"

namespace {

void CheckCorners(const volley::Picture& p) {
  using namespace volley;
  if (p.width() < 1 || p.height() < 1 || p.width() > Picture::kMaxSide || p.height() > Picture::kMaxSide) std::abort();
  // Corners and one step outside: the reader's bounds are what placement relies on.
  for (int x : {-1, 0, p.width() - 1, p.width()})
    for (int y : {-1, 0, p.height() - 1, p.height()}) {
      Color c = p.GetPixel(x, y);
      if (c.r < 0 || c.r > 1 || c.a < 0 || c.a > 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  try {
    CheckCorners(Picture::FromBytes(data, size, "levels/fuzz.png"));
  } catch (const ContentError& e) {
    if (std::string(e.what()).rfind("levels/fuzz.png", 0) != 0) std::abort();
  }
  static const std::string file = [] {
    // Made before the handler is registered, so it is still there when the handler runs.
    const std::string& dir = fuzz::DataDir();
    // The scratch folder goes when the fuzzer exits normally.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fuzz::DataDir(), ec);
    });
    return dir + "/fuzz.png";
  }();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    auto asset = Picture::LoadAsset(file, "levels/fuzz.png");
    CheckCorners(*asset);
  } catch (const ContentError& e) {
    if (std::string(e.what()).rfind("levels/fuzz.png", 0) != 0) std::abort();
  }
  return 0;
}
