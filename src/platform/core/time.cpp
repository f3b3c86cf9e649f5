/*
 * Keeps one global clock that BeginFrame advances, with game time summed in double and narrowed to
 * float only when read.
 */
#include "platform/core/time.h"

namespace volley {

namespace {
float gDelta = 0, gUnscaled = 0, gScale = 1;
double gTime = 0;
int gTarget = 60;
long long gFrame = 0;
}  // namespace

float Time::deltaTime() { return gDelta; }
float Time::unscaledDeltaTime() { return gUnscaled; }
float Time::time() { return static_cast<float>(gTime); }
float Time::timeScale() { return gScale; }
void Time::SetTimeScale(float s) { gScale = s < 0 ? 0 : s; }
int Time::targetFrameRate() { return gTarget; }
void Time::SetTargetFrameRate(int fps) { gTarget = fps; }
long long Time::frameCount() { return gFrame; }

void Time::BeginFrame(float unscaledSeconds) {
  gFrame++;
  gUnscaled = unscaledSeconds;
  // The scale is sampled here, so a later SetTimeScale affects the next frame; 0.02 s at scale 0.5
  // adds 0.01 to game time.
  gDelta = unscaledSeconds * gScale;
  gTime += gDelta;
}

void Time::Reset() {
  gDelta = gUnscaled = 0;
  gScale = 1;
  gTime = 0;
  gTarget = 60;
  gFrame = 0;
}

}  // namespace volley
