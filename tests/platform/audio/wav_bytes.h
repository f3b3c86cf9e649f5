// WAV files built in memory for the audio tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace volley {

struct WavLayout {
  int rate = 48000;
  int channels = 1;
  int bits = 16;
  int format = 1;
};

// Samples are interleaved when there are two channels, each in -1..1.
std::vector<unsigned char> WavBytes(const std::vector<float>& samples, WavLayout layout = {});
// A file of `seconds` of a constant level, in `dir`/sounds/`name`.wav.
void WriteWav(const std::string& dir, const std::string& name, float seconds, float level = 0.5f);

}  // namespace volley
