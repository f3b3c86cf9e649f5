/*
 * Builds WAV files in memory from float samples and writes them to disk for tests that need a
 * content folder. WavBytes copies the layout into the header unchecked, so tests can also make
 * files a reader must refuse. With several channels the samples must already be interleaved.
 */
#include "wav_bytes.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace volley {

namespace {
void Put(std::vector<unsigned char>& b, uint32_t v, int bytes) {
  // Lowest byte first, as WAV stores numbers: 300 in two bytes becomes 44, 1.
  for (int i = 0; i < bytes; i++) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
}  // namespace

std::vector<unsigned char> WavBytes(const std::vector<float>& samples, WavLayout layout) {
  const int bytesPer = layout.bits / 8;
  const auto dataBytes = static_cast<uint32_t>(samples.size() * static_cast<size_t>(bytesPer));
  std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out the 8 bytes up to its own end: 44 - 8 = 36 of header, plus the data.
  Put(b, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<unsigned char>(c));
  Put(b, 16, 4);
  Put(b, static_cast<uint32_t>(layout.format), 2);
  Put(b, static_cast<uint32_t>(layout.channels), 2);
  Put(b, static_cast<uint32_t>(layout.rate), 4);
  Put(b, static_cast<uint32_t>(layout.rate * layout.channels * bytesPer), 4);
  Put(b, static_cast<uint32_t>(layout.channels * bytesPer), 2);
  Put(b, static_cast<uint32_t>(layout.bits), 2);
  for (char c : std::string("data")) b.push_back(static_cast<unsigned char>(c));
  Put(b, dataBytes, 4);
  for (float s : samples) {
    if (layout.bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128: 0.5 gives 64 + 128 = 192, and -1 gives
      // 1.
      b.push_back(static_cast<unsigned char>(std::lround(s * 127.0f) + 128));
    } else {
      // Wider samples are signed: at 16 bits top is 32767, so -0.25 becomes -8192, and Put keeps
      // the low bytes of its two's complement form.
      const double top = static_cast<double>((1LL << (layout.bits - 1)) - 1);
      auto v = static_cast<int32_t>(std::llround(static_cast<double>(s) * top));
      Put(b, static_cast<uint32_t>(v), bytesPer);
    }
  }
  return b;
}

void WriteWav(const std::string& dir, const std::string& name, float seconds, float level) {
  // An existing folder is no error, so several sounds can be written into one.
  std::filesystem::create_directories(dir + "/sounds");
  std::vector<float> s(static_cast<size_t>(seconds * 48000), level);
  auto bytes = WavBytes(s);
  std::ofstream(dir + "/sounds/" + name + ".wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace volley
