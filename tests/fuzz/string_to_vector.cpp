// A.String2Vector3 on any text, and the written form of what it read.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "util/a.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  Vector3 v = A::String2Vector3(fuzz::Text(data, size));
  // The written form keeps one decimal, so it reads back within half a
  // step, plus the float spacing near the value.
  auto near = [](float a, float b) {
    float spacing = std::nextafter(std::fabs(a), INFINITY) - std::fabs(a);
    return std::fabs(a - b) <= 0.05f + 2 * spacing;
  };
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::fabs(v.x) < 1e6f &&
      std::fabs(v.y) < 1e6f && std::fabs(v.z) < 1e6f) {
    Vector3 back = A::String2Vector3(A::Vector3ToString(v));
    if (!near(v.x, back.x) || !near(v.y, back.y) || !near(v.z, back.z)) std::abort();
  }
  return 0;
}
