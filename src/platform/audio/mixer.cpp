/*
 * Apply sets up a voice from a command and Render moves it on frame by frame, both changing the
 * same voices without a lock, so they must not run at once. A voice can sound twice: its current
 * clip, and the clip it replaced, fading out as the tail. Render sums both into a cleared buffer,
 * then scales and limits the sum. Clips must be decoded before they are rendered, as samples are
 * read unchecked.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/sound_clip.h"

namespace volley {

namespace {
constexpr int kFade = 96;  // 2 ms
// Back to full gain over about a quarter of a second.
constexpr float kRelease = 1.0f / (0.25f * SoundClip::kRate);

// Blends two neighbours: position 2.25 gives three quarters of sample 2 and a quarter of sample 3.
// After the last sample a loop blends towards sample 0, and a one-shot holds its last value.
float At(const SoundClip& c, double pos, bool loop) {
  const auto& s = c.samples();
  const auto n = s.size();
  auto i = static_cast<size_t>(pos);
  float t = static_cast<float>(pos - static_cast<double>(i));
  size_t j = i + 1;
  if (j >= n) j = loop ? 0 : i;
  return s[i] + (s[j] - s[i]) * t;
}
}  // namespace

void Mixer::Apply(const VoiceCommand& c) {
  if (c.voice < 0 || c.voice > kVoices) return;
  Voice& v = voices_[static_cast<size_t>(c.voice)];
  if (v.clip) {
    v.tail = v.clip;
    v.tailPos = v.pos;
    v.tailStep = v.step;
    v.tailLeft = v.left;
    v.tailRight = v.right;
    v.tailLeftover = kFade;
  }
  v.clip = c.clip;
  if (!c.clip || c.clip->frames() == 0) {
    v.clip = nullptr;
    return;
  }
  // Equal power across the field.
  float angle = (std::clamp(c.pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
  v.left = c.volume * std::cos(angle) * 1.41421356f;
  v.right = c.volume * std::sin(angle) * 1.41421356f;
  // In the centre both sides get cos(45°) * 1.414 = 1 times the volume. Hard left would give 1.414
  // times, so it is cut back to the volume.
  v.left = std::min(v.left, c.volume);
  v.right = std::min(v.right, c.volume);
  v.pos = 0;
  v.step = std::clamp(static_cast<double>(c.pitch), 0.125, 8.0);
  v.loop = c.loop;
  v.fadeIn = v.tail ? kFade : 0;
}

void Mixer::Render(float* out, int frameCount) {
  const auto frames = static_cast<size_t>(std::max(frameCount, 0));
  std::fill(out, out + 2 * frames, 0.0f);
  for (Voice& v : voices_) {
    if (v.tail) {
      const double n = v.tail->frames();
      for (size_t i = 0; i < frames && v.tailLeftover > 0 && v.tailPos < n; i++) {
        // Falls from 96/96 to 1/96 while a fade-in begun with it rises from 0 to 95/96, so the two
        // gains add up to 1.
        float g = static_cast<float>(v.tailLeftover--) / kFade;
        float s = At(*v.tail, v.tailPos, false) * g;
        out[2 * i] += s * v.tailLeft;
        out[2 * i + 1] += s * v.tailRight;
        v.tailPos += v.tailStep;
      }
      if (v.tailLeftover <= 0 || v.tailPos >= n) v.tail = nullptr;
    }
    if (!v.clip) continue;
    const double n = v.clip->frames();
    for (size_t i = 0; i < frames; i++) {
      if (v.pos >= n) {
        if (!v.loop) {
          v.clip = nullptr;
          break;
        }
        v.pos -= n;
      }
      float s = At(*v.clip, v.pos, v.loop);
      if (v.fadeIn > 0) s *= 1.0f - static_cast<float>(v.fadeIn--) / kFade;
      out[2 * i] += s * v.left;
      out[2 * i + 1] += s * v.right;
      v.pos += v.step;
    }
  }
  for (size_t i = 0; i < frames; i++) {
    float& l = out[2 * i];
    float& r = out[2 * i + 1];
    l *= kMaster;
    r *= kMaster;
    float peak = std::max(std::fabs(l), std::fabs(r)) * limiter_;
    // Worked out from the unlimited peak: 1.782 gives a gain of 0.5, applied to both sides so the
    // sound keeps its place.
    if (peak > kCeiling) limiter_ = kCeiling / std::max(std::fabs(l), std::fabs(r));
    l *= limiter_;
    r *= limiter_;
    limiter_ = std::min(1.0f, limiter_ + kRelease);
  }
}

int Mixer::playing() const {
  int n = 0;
  for (const Voice& v : voices_) n += v.clip ? 1 : 0;
  return n;
}

}  // namespace volley
