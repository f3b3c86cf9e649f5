// The hints step whole degrees per frame; these turn them into sines and
// cosines the same way everywhere.
#pragma once

#include <cmath>

namespace volley {

namespace hud {

constexpr float kDegToRad = 0.017453292f;

inline float SinDeg(int deg) { return std::sin(static_cast<float>(deg) * kDegToRad); }
inline float CosDeg(int deg) { return std::cos(static_cast<float>(deg) * kDegToRad); }

// Advances an angle and keeps it within one turn, so a hint left running
// for hours neither overflows nor loses float precision; the sine of a
// whole-degree angle does not change by a full turn.
inline int StepAngle(int deg, int step) { return (deg + step % 360) % 360; }

}  // namespace hud

}  // namespace volley
