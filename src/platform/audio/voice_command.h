// What the game thread tells the mixer: start a sound in a voice, or stop
// the voice. A voice index names the same voice on both threads, so which
// voice is stolen is decided once, on the game thread.
#pragma once

namespace volley {

class SoundClip;

struct VoiceCommand {
  int voice = 0;
  const SoundClip* clip = nullptr;  // null: stop the voice
  float volume = 0;
  float pitch = 1;
  float pan = 0;  // -1 left .. 1 right
  bool loop = false;
};

}  // namespace volley
