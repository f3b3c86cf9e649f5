// A sound asset: a PCM WAV file (8, 16 or 24 bits, mono or stereo, any
// rate), kept as mono floats at the mixer's rate. Sounds are placed in the
// stereo field by the mixer, so a stereo file is folded to mono.
// A clip loaded as an asset is read and checked at once, and its length is
// known, but its samples are made only by Decode: a headless run never
// needs them, and a window wants its first frame before the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace volley {

class SoundClip {
 public:
  static constexpr int kRate = 48000;

  // For Assets<SoundClip>: a missing or damaged file is a ContentError
  // naming `shownName` and what is wrong with it. Not decoded yet.
  static std::unique_ptr<SoundClip> LoadAsset(const std::string& fullPath, const std::string& shownName);
  // Checked and decoded.
  static std::unique_ptr<SoundClip> FromWav(const std::vector<unsigned char>& bytes, const std::string& shownName);

  // Makes the samples from the file's bytes, once; nothing can fail here,
  // as the file was checked when it was read. Not to be called while
  // another thread reads the samples.
  void Decode();
  bool decoded() const { return decoded_; }

  const std::string& name() const { return name_; }
  // Empty until decoded.
  const std::vector<float>& samples() const { return samples_; }
  // Known from the file's header, decoded or not.
  int frames() const { return frames_; }
  double seconds() const { return static_cast<double>(frames_) / kRate; }

 private:
  static std::unique_ptr<SoundClip> Check(std::vector<unsigned char> bytes, const std::string& shownName);

  std::string name_;
  std::vector<float> samples_;
  int frames_ = 0;
  bool decoded_ = false;
  // Until decoded: the file, and where its samples are in it.
  std::vector<unsigned char> bytes_;
  size_t dataAt_ = 0, fileFrames_ = 0;
  int channels_ = 0, bits_ = 0;
  uint32_t rate_ = 0;
};

}  // namespace volley
