/*
 * Steps one shared 256-bit state for the whole program; float and integer draws are both cut from
 * NextBits, so the order of calls decides what each gets.
 */
#include "platform/core/random.h"

namespace volley {

namespace {
// splitmix64 seeding, xoshiro256** stepping: fast, well distributed, the same everywhere.
uint64_t gState[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

// The mix is one-to-one, so four different inputs give four different words and the state is never
// all zero, which the stepping could not leave.
void Random::Seed(uint64_t seed) {
  for (auto& s : gState) {
    seed += 0x9E3779B97F4A7C15ull;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    s = z ^ (z >> 31);
  }
}

uint64_t Random::NextBits() {
  uint64_t result = Rotl(gState[1] * 5, 7) * 9;
  uint64_t t = gState[1] << 17;
  gState[2] ^= gState[0];
  gState[3] ^= gState[1];
  gState[1] ^= gState[2];
  gState[0] ^= gState[3];
  gState[2] ^= t;
  gState[3] = Rotl(gState[3], 45);
  return result;
}

float Random::value() {
  // 24 bits over 2^24 - 1 reaches both 0 and 1.
  return static_cast<float>(NextBits() >> 40) / 16777215.0f;
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first, since max - min can overflow int. For 3 and 6 the span is 3, giving 3 to 5.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int>(min + static_cast<int64_t>(NextBits() % span));
}

}  // namespace volley
