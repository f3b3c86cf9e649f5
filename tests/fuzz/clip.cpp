// Animation clips: a loaded clip samples every curve anywhere without
// leaving its keys.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/animation/clip.h"
#include "platform/core/fields.h"
#include "platform/core/json.h"

namespace volley {
namespace {
// Events may name only registered methods: these let the seeds' events
// load, and any other name takes the error path.
class EventNames : public Component {
  VOLLEY_COMPONENT(EventNames)
 public:
  void Hit() {}
  void Shoot() {}
};
VOLLEY_REGISTER(EventNames) {
  t.Method("Hit", &EventNames::Hit);
  t.Method("Shoot", &EventNames::Shoot);
}
}  // namespace
}  // namespace volley

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  try {
    JsonDoc doc = ParseJson(fuzz::Text(data, size), "animation/clips/fuzz.json");
    auto clip = AnimationClip::Parse(doc);
    if (!clip || !std::isfinite(clip->length)) std::abort();
    for (const BoneCurve& c : clip->curves) {
      if (c.rotationTimes.size() != c.rotations.size() || c.positionTimes.size() != c.positions.size()) std::abort();
      int rc = 7, pc = -3;  // any value is a valid cursor
      for (float t : {-1.0f, 0.0f, clip->length * 0.5f, clip->length, clip->length + 1}) {
        if (!c.rotations.empty()) AnimationClip::SampleRotation(c, t, rc);
        if (!c.positions.empty()) AnimationClip::SamplePosition(c, t, pc);
      }
    }
    for (size_t i = 1; i < clip->events.size(); i++)
      if (clip->events[i].time < clip->events[i - 1].time) std::abort();
  } catch (const ContentError& e) {
    if (std::string(e.what()).find("fuzz.json") == std::string::npos) std::abort();
  }
  return 0;
}
