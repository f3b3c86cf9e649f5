// Frame time, game time, time scale and the target frame rate.
#pragma once

namespace volley {

class Time {
 public:
  static constexpr float kFixedStep = 0.02f;
  // Scaled length of the current frame: what per-second rates multiply.
  static float deltaTime();
  static float unscaledDeltaTime();
  // Sum of all frames' scaled times since start.
  static float time();
  static float fixedDeltaTime() { return kFixedStep; }
  static float timeScale();
  static void SetTimeScale(float s);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static long long frameCount();

  // Driven by the frame loop only.
  static void BeginFrame(float unscaledSeconds);
  static void Reset();
};

}  // namespace volley
