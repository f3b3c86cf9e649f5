// Navigation tile files whose checksum is right but whose tiles hold
// anything (see tests/platform/navigation/tile_file_input.h).
#include "fuzz_support.h"
#include "platform/navigation/tile_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volley::fuzz::StartEngine();
  volley::TileFileInput(data, size, volley::fuzz::DataDir());
  return 0;
}
