// Sound files: any bytes either read as a clip of sane samples, or are
// refused with a ContentError naming the file.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio/sound_clip.h"
#include "platform/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  try {
    std::vector<unsigned char> bytes(data, data + size);
    auto clip = SoundClip::FromWav(bytes, "sounds/fuzz.wav");
    if (clip->frames() < 1) std::abort();
    for (float s : clip->samples())
      if (!std::isfinite(s) || s < -1.0f || s > 1.0f) std::abort();
  } catch (const ContentError& e) {
    if (std::string(e.what()).rfind("sounds/fuzz.wav: ", 0) != 0) std::abort();
  }
  return 0;
}
