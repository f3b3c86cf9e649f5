// The audio service of one engine. Voices are chosen on the game thread,
// from its own clock, so which sound takes which voice (and which one is
// stolen) is the same headless, in a window and when writing a file:
//  - a sound already sounding its limit of times takes over its own oldest
//    voice, or is dropped when that voice has only just begun;
//  - else a free voice;
//  - else the quietest voice, the oldest of equals, unless the new sound is
//    quieter still, in which case it is not played.
// Headless, no device is opened; every sound is still scheduled and traced.
// A window's device opens after its first frame is on screen, and the
// samples are decoded on a thread of their own meanwhile: both take longer
// than everything else the first frame needs. Sounds played before then
// wait in the queue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/command_queue.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav_writer.h"
#include "platform/core/engine.h"

namespace volley {

class SoundClip;

class AudioServer : public Server {
 public:
  static constexpr const char* kManifest = Audio::kSoundList;

  explicit AudioServer(const EngineOptions& options);
  ~AudioServer() override;

  // Frame step 9: the frame's sound is done; the clock moves on and a
  // written mix gets the frame's samples. From the second frame on, a
  // window's device is open.
  void Draw() override;

  void Play(const char* name, float volume, float pitch, float pan);
  void SetAmbience(const char* name);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool runMuted() const { return runMuted_; }
  bool silent() const { return runMuted_ || !enabled_; }
  int voicesPlaying() const;
  double clock() const { return clock_; }
  // Reads the list and every sound in it; a damaged file is a ContentError
  // naming it. A content folder without a list has no sounds, said once
  // with a warning; one whose list is empty ({"sounds": []}) is silent on
  // purpose and says nothing.
  void LoadSounds();
  // True when the list names this sound, or when there is no list or an
  // empty one.
  bool Listed(const std::string& name);
  // Closes the written mix; false with the reason when it did not all reach the file.
  bool FinishOutput(std::string& why) { return out_.Close(why); }

 private:
  struct Sound {
    std::string name;
    SoundClip* clip = nullptr;
    float volume = 1;
    float jitter = 0;  // pitch drawn within 1 +- jitter
    int limit = Mixer::kVoices;
    bool loop = false;
  };
  struct Slot {
    int sound = -1;
    double start = 0;
    double end = 0;
    float volume = 0;
    uint64_t serial = 0;
  };
  int Find(const char* name);
  int ChooseVoice(int sound, float volume, int& stolen) const;
  void Send(const VoiceCommand& c);
  void StartAmbience();
  float NextJitter();
  // The samples are needed by a written mix and by a device.
  void StartDecoding();
  void WaitForSamples();

  std::vector<Sound> sounds_;
  std::string loadedFrom_;
  bool loaded_ = false;
  bool listFound_ = false;
  std::array<Slot, Mixer::kVoices> slots_{};
  uint64_t serial_ = 0;
  uint64_t rng_;
  double clock_ = 0;
  double pendingSamples_ = 0;
  bool enabled_ = true;
  bool runMuted_ = false;
  int ambience_ = -1;
  std::vector<std::string> unknown_;

  Mixer mixer_;
  CommandQueue queue_;
  AudioDevice device_;
  WavWriter out_;
  bool deviceWanted_ = false;  // until it is opened after the first frame
  bool drawnOnce_ = false;
  std::thread decoder_;
  std::array<float, 2048> block_{};  // 1024 stereo frames
};

}  // namespace volley
