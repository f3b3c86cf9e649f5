/*
 * Converts float stereo to 16-bit samples and streams them to disk. Open writes a header with zero
 * sizes, Write appends blocks and counts frames, and Close seeks back to fill in the sizes. A
 * failed write stops none of these calls: Failed keeps its error and Close reports it.
 */
#include "platform/audio/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace volley {

namespace {
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Tag(unsigned char* p, const char* tag) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(tag[i]);
}
// The RIFF size leaves out its own tag and size field (8 of the 44 bytes), hence 36. A frame is
// two 16-bit values, 4 bytes, so 48000 Hz gives 192000 bytes a second.
void Header(unsigned char* h, int rate, uint32_t dataBytes) {
  Tag(h, "RIFF");
  Put32(h + 4, 36 + dataBytes);
  Tag(h + 8, "WAVE");
  Tag(h + 12, "fmt ");
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  Tag(h + 36, "data");
  Put32(h + 40, dataBytes);
}
}  // namespace

WavWriter::~WavWriter() {
  std::string why;
  Close(why);
}

bool WavWriter::Open(const std::string& path, int rate, std::string& why) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    why = std::strerror(errno);
    return false;
  }
  path_ = path;
  rate_ = rate;
  frames_ = 0;
  // The sizes are written in Close, when they are known.
  unsigned char h[44];
  Header(h, rate, 0);
  error_ = 0;
  // Open still returns true here, as the file exists; the kept error makes Close return false.
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) Failed();
  return true;
}

void WavWriter::Write(const float* stereo, int frames) {
  if (!file_) return;
  int16_t block[1024];
  // 512 frames fill the block's 1024 values: 1200 frames go out as 512, 512 and 176.
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, 512);
    const size_t values = static_cast<size_t>(n) * 2;
    const float* from = stereo + static_cast<size_t>(done) * 2;
    for (size_t i = 0; i < values; i++)
      block[i] = static_cast<int16_t>(std::lround(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f));
    if (std::fwrite(block, sizeof(int16_t), values, file_) != values) Failed();
    done += n;
  }
  frames_ += frames;
}

void WavWriter::Failed() {
  // stdio may fail without setting errno; EIO keeps error_ from staying 0, which Close would take
  // for success.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool WavWriter::Close(std::string& why) {
  if (!file_) return true;
  unsigned char h[44];
  Header(h, rate_, static_cast<uint32_t>(std::min<long long>(frames_ * 4, 0xFFFFFFF0LL)));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) Failed();
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  if (error_ != 0) why = path_ + ": could not write the whole file: " + std::strerror(error_);
  return error_ == 0;
}

}  // namespace volley
