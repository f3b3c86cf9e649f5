// A sound asset: a PCM WAV file (8, 16 or 24 bits, mono or stereo, any
// rate), kept as mono floats at the mixer's rate. Sounds are placed in the
// stereo field by the mixer, so a stereo file is folded to mono.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace volley {

class SoundClip {
 public:
  static constexpr int kRate = 48000;

  // For Assets<SoundClip>: a missing or damaged file is a ContentError
  // naming `shownName` and what is wrong with it.
  static std::unique_ptr<SoundClip> LoadAsset(const std::string& fullPath, const std::string& shownName);
  static std::unique_ptr<SoundClip> FromWav(const std::vector<unsigned char>& bytes, const std::string& shownName);

  const std::string& name() const { return name_; }
  const std::vector<float>& samples() const { return samples_; }
  int frames() const { return static_cast<int>(samples_.size()); }
  double seconds() const { return static_cast<double>(samples_.size()) / kRate; }

 private:
  std::string name_;
  std::vector<float> samples_;
};

}  // namespace volley
