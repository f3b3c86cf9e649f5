// How well a unit's colour reads on a ground tint. Ground tints stay mid-light
// so no level glares, and every unit colour keeps a clear distance from them.
#pragma once

#include "platform/core/math.h"

namespace volley {

class GroundPalette {
 public:
  // Relative luminance of an sRGB colour, 0 (black) to 1 (white).
  static float Luminance(Color c);
  // CIE 1976 colour difference in L*a*b* (D65): about 2 is barely seen,
  // 30 and more reads at a glance.
  static float Difference(Color a, Color b);

  static constexpr float kMaxGroundLuminance = 0.85f;
  static constexpr float kMinUnitDifference = 30;
};

}  // namespace volley
