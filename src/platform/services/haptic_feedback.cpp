#include "platform/services/haptic_feedback.h"

#include "platform/core/trace.h"
#include "platform/services/services_server.h"

const char* HapticName(HapticType t) {
  switch (t) {
    case HapticType::Selection:
      return "selection";
    case HapticType::Success:
      return "success";
    case HapticType::LightImpact:
      return "light";
    case HapticType::MediumImpact:
      return "medium";
    case HapticType::HeavyImpact:
      return "heavy";
    case HapticType::Vibrate:
      return "vibrate";
  }
  return "unknown";
}

void HapticFeedback::Play(HapticType type) {
  ServicesServer::State().hapticsPlayed++;
  Trace::Event("haptic", {{"kind", HapticName(type)}});
}

int HapticFeedback::playedCount() { return ServicesServer::State().hapticsPlayed; }
