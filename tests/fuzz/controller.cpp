// Animation controller files; the clips they name come from the shipped
// content, so real states and curves are reached.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/animation/controller_asset.h"
#include "platform/core/fields.h"
#include "platform/core/json.h"

namespace volley {
namespace {
// The method the shipped clips' events name, which the game registers: a
// clip naming an unregistered one does not load.
class ShippedEventNames : public Component {
  VOLLEY_COMPONENT(ShippedEventNames)
 public:
  void LaunchArrow() {}
};
VOLLEY_REGISTER(ShippedEventNames) { t.Method("LaunchArrow", &ShippedEventNames::LaunchArrow); }
}  // namespace
}  // namespace volley

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  fuzz::StartEngine();
  try {
    JsonDoc doc = ParseJson(fuzz::Text(data, size), "animation/controllers/fuzz.json");
    auto c = ControllerAsset::Parse(doc);
    if (!c) std::abort();
    if (c->defaultState < 0 || (!c->states.empty() && static_cast<size_t>(c->defaultState) >= c->states.size()))
      std::abort();
    for (const ControllerTransition& t : c->transitions) {
      if (t.to < 0 || static_cast<size_t>(t.to) >= c->states.size()) std::abort();
      if (!t.anyState && (t.from < 0 || static_cast<size_t>(t.from) >= c->states.size())) std::abort();
      for (const TransitionCondition& k : t.conditions)
        if (k.parameter < 0 || static_cast<size_t>(k.parameter) >= c->parameters.size()) std::abort();
    }
  } catch (const ContentError& e) {
    if (std::string(e.what()).find("fuzz.json") == std::string::npos) std::abort();
  }
  return 0;
}
