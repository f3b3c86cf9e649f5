/*
 * Converts sRGB channels to linear light, then either weighs them into one luminance or carries
 * them through XYZ into L*a*b*, where the straight-line distance between two colours is their
 * difference. Alpha plays no part.
 */
#include "level/ground_palette.h"

#include <cmath>

namespace volley {

namespace {
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

struct Lab {
  float l, a, b;
};

Lab ToLab(Color c) {
  float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
  float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  // Small values take a straight line, because the cube root grows infinitely steep near zero.
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
}  // namespace

float GroundPalette::Luminance(Color c) {
  return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

float GroundPalette::Difference(Color a, Color b) {
  Lab p = ToLab(a), q = ToLab(b);
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

}  // namespace volley
