// Input files (--input): an accepted script writes back to text that reads
// as the same script.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/core/input.h"
#include "platform/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  InputScript s;
  try {
    s = InputScript::Parse(fuzz::Text(data, size), "fuzz_input.json");
  } catch (const ContentError& e) {
    if (std::string(e.what()).find("fuzz_input.json") == std::string::npos) std::abort();
    return 0;
  }
  for (size_t i = 1; i < s.events.size(); i++)
    if (s.events[i].frame < s.events[i - 1].frame) std::abort();
  InputScript again = InputScript::Parse(s.ToJson(), "written");
  if (again.events.size() != s.events.size() || again.screenWidth != s.screenWidth ||
      again.screenHeight != s.screenHeight)
    std::abort();
  return 0;
}
