// Haptics: every one played is written to the trace; with no device there
// is nothing else to do.
#pragma once

#include <string>

namespace volley {

enum class HapticType { Selection, Success, LightImpact, MediumImpact, HeavyImpact, Vibrate };
const char* HapticName(HapticType t);

class HapticFeedback {
 public:
  static void Play(HapticType type);
  // The plain vibration.
  static void Vibrate() { Play(HapticType::Vibrate); }
  // Haptics played since this engine started.
  static int playedCount();
};

}  // namespace volley
