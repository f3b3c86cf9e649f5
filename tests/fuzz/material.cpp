// Material files.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/core/json.h"
#include "platform/render/material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  try {
    auto m = Material::Parse(fuzz::Text(data, size), "materials/fuzz.json");
    if (!m) std::abort();
  } catch (const ContentError& e) {
    // Any bytes must give either a non-null material or a ContentError whose message contains the
    // path handed to Parse; every other outcome ends the run.
    if (std::string(e.what()).find("materials/fuzz.json") == std::string::npos) std::abort();
  }
  return 0;
}
