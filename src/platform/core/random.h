// The one global random generator; seedable, so runs reproduce.
#pragma once

#include <cstdint>

namespace volley {

class Random {
 public:
  static void Seed(uint64_t seed);
  // Float in [min, max], both ends included.
  static float Range(float min, float max);
  // Integer in [min, max): the upper end is excluded. min when max <= min.
  static int Range(int min, int max);
  // Float in [0, 1].
  static float value();
  static uint64_t NextBits();
};

}  // namespace volley
