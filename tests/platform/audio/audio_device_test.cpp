// The real output path, on SDL's own threads: the dummy driver pulls the
// mix as a device would; a driver that is not there is reported, not fatal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_device.h"
#include "platform/audio/command_queue.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_clip.h"
#include "wav_bytes.h"

namespace volley {

namespace {

TEST(AudioDevice, PullsTheQueueIntoTheMixOnItsOwnThreadOrSaysWhyNot) {
  auto clip = SoundClip::FromWav(WavBytes(std::vector<float>(48000 * 5, 0.5f)), "sounds/x.wav");
  {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Mixer mixer;
    CommandQueue queue;
    AudioDevice device;
    std::string why;
    EXPECT_FALSE(device.Open(mixer, queue, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(device.open());
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Mixer mixer;
  CommandQueue queue;
  AudioDevice device;
  std::string why;
  ASSERT_TRUE(device.Open(mixer, queue, why)) << why;
  ASSERT_TRUE(queue.Push({2, clip.get(), 1, 1, 0, false}));
  // The dummy device pulls every few milliseconds; a second is plenty.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  device.Close();  // waits for a pull in progress: the mixer is this thread's again
  EXPECT_FALSE(device.open());
  VoiceCommand left;
  EXPECT_FALSE(queue.Pop(left)) << "the device's thread never drained the queue";
  EXPECT_EQ(mixer.playing(), 1);
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

}  // namespace volley
