// The mix: placement in the field, stealing without clicks, and a crowd
// of loud voices kept under the ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/command_queue.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_clip.h"
#include "wav_bytes.h"

namespace volley {

namespace {

std::unique_ptr<SoundClip> Constant(float level, int frames) {
  return SoundClip::FromWav(WavBytes(std::vector<float>(static_cast<size_t>(frames), level)), "sounds/c.wav");
}

// The result interleaves left and right, so frame i is at 2i and 2i + 1. Each call goes on from
// where the mixer stopped.
std::vector<float> Render(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(2 * frames));
  m.Render(out.data(), frames);
  return out;
}

TEST(Mixer, PanPlacesAVoiceAndPitchShortensIt) {
  auto clip = Constant(0.5f, 4800);
  struct Case {
    float pan;
    // In the centre both sides get the full volume, not half each, so a centred voice is as loud
    // per side as one panned there.
    float left, right;  // before the master gain, as shares of the volume
  };
  for (Case c : {Case{-1, 1, 0}, Case{0, 1, 1}, Case{1, 0, 1}}) {
    Mixer m;
    m.Apply({0, clip.get(), 0.8f, 1, c.pan, false});
    auto out = Render(m, 200);
    EXPECT_NEAR(out[2 * 100], 0.5f * 0.8f * Mixer::kMaster * c.left, 1e-4f) << c.pan;
    EXPECT_NEAR(out[2 * 100 + 1], 0.5f * 0.8f * Mixer::kMaster * c.right, 1e-4f) << c.pan;
  }
  Mixer m;
  m.Apply({3, clip.get(), 1, 2, 0, false});
  // 4800 frames at pitch 2 last 2400, so the voice still plays after 2399 and has ended after
  // 2401.
  Render(m, 2399);
  EXPECT_EQ(m.playing(), 1);
  Render(m, 2);
  EXPECT_EQ(m.playing(), 0) << "at double pitch 4800 frames last 2400";
}

TEST(Mixer, AStolenVoiceFadesInsteadOfJumping) {
  auto loud = Constant(0.9f, 48000);
  Mixer m;
  m.Apply({0, loud.get(), 1, 1, 0, false});
  auto before = Render(m, 100);
  // The same voice number again replaces the sound that is still playing on it.
  m.Apply({0, loud.get(), 0.05f, 1, 0, false});
  auto after = Render(m, 400);
  // before[198] is the left sample of the last frame rendered before the steal, so the seam
  // between the two renders is measured too. The loop then compares left samples only, two apart.
  float step = std::fabs(after[0] - before[198]);
  for (size_t i = 2; i < after.size(); i += 2) step = std::max(step, std::fabs(after[i] - after[i - 2]));
  // A hard cut would step by (0.9 - 0.045) x kMaster, far above this bound.
  EXPECT_LT(step, 0.02f) << "the old sound is cut off at once";
  EXPECT_NEAR(after.back(), 0.9f * 0.05f * Mixer::kMaster, 1e-3f) << "the new sound is not playing";
}

TEST(Mixer, TwentyFourFullVoicesStayUnderTheCeilingAndTheAmbienceLoops) {
  auto loud = Constant(1.0f, 48000);
  auto wind = Constant(0.2f, 480);
  Mixer m;
  m.Apply({Mixer::kAmbienceVoice, wind.get(), 1, 1, 0, true});
  // The modulo keeps the numbers within the ordinary voices. Pitches run from 1.00 to 1.23, so the
  // sounds end at different times, the longest after 48000 frames.
  for (int i = 0; i < 24; i++) m.Apply({i % Mixer::kVoices, loud.get(), 1, 1.0f + 0.01f * i, 0, false});
  auto out = Render(m, 9600);
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, Mixer::kCeiling + 1e-5f);
  EXPECT_GT(peak, 0.8f) << "the limiter is not meant to silence";
  EXPECT_EQ(m.playing(), Mixer::kVoices + 1);
  // By now 9600 + 48000 frames have passed, more than the longest loud sound, so only the
  // 480-frame wind is left, repeating.
  Render(m, 48000);
  EXPECT_EQ(m.playing(), 1) << "the loop ends";
  auto quiet = Render(m, 48000);
  EXPECT_NEAR(quiet.back(), 0.2f * Mixer::kMaster, 1e-3f) << "the limiter never lets go";
}

TEST(CommandQueue, KeepsOrderAndRefusesWhenFull) {
  CommandQueue q;
  // Only the voice number is set; it marks the place in the queue that the second loop checks.
  for (uint32_t i = 0; i < CommandQueue::kCapacity; i++) ASSERT_TRUE(q.Push({static_cast<int>(i)}));
  EXPECT_FALSE(q.Push({-1}));
  VoiceCommand c;
  for (uint32_t i = 0; i < CommandQueue::kCapacity; i++) {
    ASSERT_TRUE(q.Pop(c));
    EXPECT_EQ(c.voice, static_cast<int>(i));
  }
  EXPECT_FALSE(q.Pop(c));
  // Room freed by Pop can be used again, so a full queue is not full for good.
  EXPECT_TRUE(q.Push({7}));
}

}  // namespace

}  // namespace volley
