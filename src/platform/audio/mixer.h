// Sums the voices into interleaved stereo floats. It runs on the audio
// thread (or, writing a file, on the game thread) and allocates nothing.
// A limiter with an instant attack keeps every sample under the ceiling,
// so a crowd of voices gets quieter instead of clipping.
#pragma once

#include <array>

#include "platform/audio/voice_command.h"

namespace volley {

class Mixer {
 public:
  static constexpr int kVoices = 16;              // one-shot voices
  static constexpr int kAmbienceVoice = kVoices;  // plus one for the looped ambience
  static constexpr float kCeiling = 0.891f;       // -1 dBFS
  // Headroom for a battle's worth of voices: the limiter is for the peaks.
  static constexpr float kMaster = 0.55f;

  void Apply(const VoiceCommand& c);
  void Render(float* stereo, int frames);
  // Voices sounding now, ambience included.
  int playing() const;
  // The limiter's gain now (1: not limiting).
  float limiterGain() const { return limiter_; }

 private:
  struct Voice {
    const SoundClip* clip = nullptr;
    double pos = 0;
    double step = 1;
    float left = 0, right = 0;
    bool loop = false;
    int fadeIn = 0;  // samples of fade-in still to go
    // A stolen sound fades out under the new one instead of clicking off.
    const SoundClip* tail = nullptr;
    double tailPos = 0, tailStep = 1;
    float tailLeft = 0, tailRight = 0;
    int tailLeftover = 0;
  };
  std::array<Voice, kVoices + 1> voices_{};
  float limiter_ = 1;
};

}  // namespace volley
