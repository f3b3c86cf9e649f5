/*
 * Turns the bytes of a WAV file into mono floats in two stages. Check walks the chunks, throws on
 * anything it does not accept, and stores the layout and the final length beside the bytes. Decode
 * relies on those checks: it converts, folds and resamples without testing again, then lets the
 * bytes go. LoadAsset stops after the first stage, while FromWav runs both.
 */
#include "platform/audio/sound_clip.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/json.h"

namespace volley {

namespace {

// Longer than any effect or ambience loop the game needs.
constexpr double kMaxSeconds = 120;

// Little-endian: the bytes 80 BB 00 00 (hex) give 48000. Each byte is widened to unsigned first,
// because shifting a high byte of 128 or more by 24 would not fit in an int.
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void Fail(const std::string& file, const std::string& what) { throw ContentError(file + ": " + what); }

// Scales to -1 up to just under 1. Eight-bit samples are unsigned with silence at 128, so 0 gives
// -1 and 192 gives 0.5; the wider ones are signed.
float Sample(const unsigned char* p, int bits) {
  switch (bits) {
    case 8:
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<int16_t>(U16(p))) / 32768.0f;
    default: {
      // The three bytes fill the top of a 32-bit word, so the sign bit of the sample becomes the
      // sign bit of the int, and the divisor is 2^31.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>(v) / 2147483648.0f;
    }
  }
}

}  // namespace

std::unique_ptr<SoundClip> SoundClip::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  std::vector<unsigned char> bytes;
  if (!Files::ReadBytes(fullPath, bytes)) Fail(shownName, "the sound file is missing or cannot be read");
  return Check(std::move(bytes), shownName);
}

std::unique_ptr<SoundClip> SoundClip::FromWav(const std::vector<unsigned char>& bytes, const std::string& shownName) {
  std::unique_ptr<SoundClip> clip = Check(bytes, shownName);
  clip->Decode();
  return clip;
}

// Takes the bytes by value because the clip keeps them: LoadAsset moves its buffer in, and FromWav
// passes a copy.
std::unique_ptr<SoundClip> SoundClip::Check(std::vector<unsigned char> bytes, const std::string& shownName) {
  const unsigned char* b = bytes.data();
  const size_t n = bytes.size();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    Fail(shownName, "expected a WAV file (RIFF/WAVE header), got something else");
  int channels = 0, bits = 0;
  uint32_t rate = 0;
  const unsigned char* data = nullptr;
  size_t dataBytes = 0;
  // The format and data chunks may come in either order, other chunks are skipped, and fewer than
  // 8 bytes left at the end are ignored.
  for (size_t at = 12; at + 8 <= n;) {
    uint32_t size = U32(b + at + 4);
    size_t body = at + 8;
    // Compared with what is left rather than by adding to body, so a huge size cannot overflow the
    // sum. The loop condition keeps n - body from going below zero.
    if (size > n - body) Fail(shownName, "chunk at byte " + std::to_string(at) + " runs past the end of the file");
    if (std::memcmp(b + at, "fmt ", 4) == 0) {
      if (size < 16) Fail(shownName, "the format chunk is too short");
      uint16_t format = U16(b + body);
      channels = U16(b + body + 2);
      rate = U32(b + body + 4);
      bits = U16(b + body + 14);
      if (format != 1) Fail(shownName, "expected uncompressed PCM (format 1), got format " + std::to_string(format));
      if (channels != 1 && channels != 2) Fail(shownName, "expected 1 or 2 channels, got " + std::to_string(channels));
      if (bits != 8 && bits != 16 && bits != 24)
        Fail(shownName, "expected 8, 16 or 24 bits a sample, got " + std::to_string(bits));
      if (rate < 8000 || rate > 192000)
        Fail(shownName, "expected a sample rate from 8000 to 192000 Hz, got " + std::to_string(rate));
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      data = b + body;
      dataBytes = size;
    }
    // Chunks start on even offsets: a size of 5 is followed by one padding byte that the size does
    // not count.
    at = body + size + (size & 1);
  }
  if (!channels) Fail(shownName, "no format chunk");
  if (!data) Fail(shownName, "no data chunk");
  const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 bytes a
  // frame, hold 2 frames.
  const size_t frames = dataBytes / frameBytes;
  if (frames == 0) Fail(shownName, "holds no samples");
  // This limit also keeps the frame counts small enough for the int casts below.
  if (static_cast<double>(frames) / rate > kMaxSeconds)
    Fail(shownName, "longer than " + std::to_string(static_cast<int>(kMaxSeconds)) + " s");

  auto clip = std::make_unique<SoundClip>();
  clip->name_ = shownName;
  // Kept as an offset, and taken before the bytes are moved into the clip.
  clip->dataAt_ = static_cast<size_t>(data - b);
  clip->fileFrames_ = frames;
  clip->channels_ = channels;
  clip->bits_ = bits;
  clip->rate_ = rate;
  // Linear resampling keeps the last sample and one for every `step` of the file before it.
  const double step = static_cast<double>(rate) / kRate;
  // Must agree with the positions Decode reads. Five frames at 96000 Hz have a step of 2, so
  // floor(4 / 2) + 1 = 3 samples, read at 0, 2 and 4.
  clip->frames_ = rate == static_cast<uint32_t>(kRate)
                      ? static_cast<int>(frames)
                      : static_cast<int>(std::floor(static_cast<double>(frames - 1) / step)) + 1;
  clip->bytes_ = std::move(bytes);
  return clip;
}

void SoundClip::Decode() {
  // A second run would find the bytes already released.
  if (decoded_) return;
  decoded_ = true;
  const unsigned char* data = bytes_.data() + dataAt_;
  const size_t frames = fileFrames_;
  const size_t frameBytes = static_cast<size_t>(channels_) * static_cast<size_t>(bits_ / 8);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; i++) {
    const unsigned char* f = data + i * frameBytes;
    float s = Sample(f, bits_);
    // The average, not the sum, so two full-scale channels stay within range.
    if (channels_ == 2) s = 0.5f * (s + Sample(f + bits_ / 8, bits_));
    mono[i] = s;
  }
  if (rate_ == static_cast<uint32_t>(kRate)) {
    samples_ = std::move(mono);
  } else {
    // Linear: the effects are made at the mixer's rate; this is for the odd file that is not.
    const double step = static_cast<double>(rate_) / kRate;
    const auto out = static_cast<size_t>(frames_);
    samples_.resize(out);
    for (size_t i = 0; i < out; i++) {
      double x = static_cast<double>(i) * step;
      auto j = static_cast<size_t>(x);
      double t = x - static_cast<double>(j);
      // The last file sample has no right neighbour, so it stands in for its own.
      float a = mono[j], c = j + 1 < frames ? mono[j + 1] : mono[j];
      samples_[i] = static_cast<float>(a + (c - a) * t);
    }
  }
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<unsigned char>().swap(bytes_);
}

}  // namespace volley
