// The real output path, on SDL's own threads: the dummy driver pulls the
// mix as a device would; a driver that is not there is reported, not fatal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// A PCM that no machine has makes libasound print its own lines whatever
// cards there are; the game says why once, and those lines stay unprinted.
TEST(AudioDevice, LeavesLibasoundsOwnMessagesUnprinted) {
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("AUDIODEV", "volley-no-such-pcm", 1);
  char path[] = "/tmp/volley-alsa-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stderr);
  int saved = ::dup(2);
  ::dup2(fd, 2);
  std::string why;
  {
    Mixer mixer;
    CommandQueue queue;
    AudioDevice device;
    EXPECT_FALSE(device.Open(mixer, queue, why));
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::ifstream in(path);
  std::stringstream printed;
  printed << in.rdbuf();
  ::unlink(path);
  ::unsetenv("AUDIODEV");
  ::unsetenv("SDL_AUDIODRIVER");
  if (why.find("ALSA") == std::string::npos) GTEST_SKIP() << "SDL has no ALSA driver here: " << why;
  EXPECT_EQ(printed.str().find("ALSA lib"), std::string::npos) << printed.str();
}

}  // namespace

}  // namespace volley
