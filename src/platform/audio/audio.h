// Sound for game code: one-shot sounds by name, a looped ambience, and the
// sound switch. Names are those in content/sounds/sounds.json. Every sound
// played is traced as a "sound" event (name, volume, pitch, pan, voice) on
// the frame it starts. Writing the trace aside, nothing here blocks or
// allocates.
#pragma once

#include <string>

#include "platform/core/math.h"

namespace volley {

class Audio {
 public:
  // The list of sounds, under the content folder.
  static constexpr const char* kSoundList = "sounds/sounds.json";

  // Volume and pitch scale the sound's own; pan runs from -1 (left) to 1.
  static void Play(const char* name, float volume = 1, float pitch = 1, float pan = 0);
  // A sound at a place in the world: panned by where it is on the screen,
  // and quieter, gently, the farther it is from the main camera.
  static void PlayAt(const char* name, Vector3 where, float volume = 1, float pitch = 1);
  // The looped sound under everything; an empty name stops it.
  static void SetAmbience(const char* name);

  // The stored sound switch: on by default, kept as "Sound" in the store.
  static bool enabled();
  static void SetEnabled(bool on);
  // True when nothing is heard: the switch is off, or the run is muted.
  static bool silent();
  // Voices taken now, by the service's reckoning.
  static int voicesPlaying();

  // Whether the content's sound list names this sound. A content folder
  // without a list plays nothing and accepts every name.
  static bool Listed(const std::string& name);

  // What PlayAt makes of a place: the pan and the distance gain.
  static float PanAt(Vector3 where);
  static float GainAt(Vector3 where);
};

}  // namespace volley
