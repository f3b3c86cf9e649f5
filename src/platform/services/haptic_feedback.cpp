/*
 * Turns a haptic type into a count, a trace entry and a controller rumble. Play does the three in
 * that order, taking the traced name and the strength and length from two switches over the type.
 * The count lives in the services state, so it restarts with each engine.
 */
#include "platform/services/haptic_feedback.h"

#include "platform/core/trace.h"
#include "platform/render/controller_rumble.h"
#include "platform/services/services_server.h"

namespace volley {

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

namespace {

struct Rumble {
  float strength;  // 0..1 of both motors
  uint32_t ms;
};

Rumble RumbleFor(HapticType t) {
  switch (t) {
    case HapticType::Selection:
      return {0.15f, 30};
    case HapticType::Success:
      return {0.45f, 70};
    case HapticType::LightImpact:
      return {0.25f, 40};
    case HapticType::MediumImpact:
      return {0.5f, 60};
    case HapticType::HeavyImpact:
      return {0.9f, 90};
    case HapticType::Vibrate:
      return {0.7f, 400};
  }
  // A value outside the enumeration rumbles at zero strength for zero milliseconds, while still
  // being counted and traced as unknown.
  return {0, 0};
}

}  // namespace

void HapticFeedback::Play(HapticType type) {
  ServicesServer::State().hapticsPlayed++;
  Trace::Event("haptic", {{"kind", HapticName(type)}});
  Rumble r = RumbleFor(type);
  RumbleControllers(r.strength, r.ms);
}

int HapticFeedback::playedCount() { return ServicesServer::State().hapticsPlayed; }

}  // namespace volley
