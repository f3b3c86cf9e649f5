/*
 * Create records the field of view and canvas match the scene was built with, and Fit works from
 * those stored numbers rather than from its own last result, so repeated resizes do not add up.
 * Fit runs every frame but does its work only when the screen size has changed.
 */
#include "flow/screen_fit.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/interface/canvas.h"
#include "platform/render/camera.h"

namespace volley {

VOLLEY_REGISTER(ScreenFit) {
  t.Field("canvas", &ScreenFit::canvas);
  t.Field("stageAspect", &ScreenFit::stageAspect);
}

void ScreenFit::Validate(FieldErrors& errors) const {
  // Written as a negation so that NaN fails too.
  if (!(stageAspect > 0.1f && stageAspect < 10)) errors.Fail("stageAspect", "a width over height between 0.1 and 10");
  if (!canvas.raw()) errors.Fail("canvas", "the interface's canvas");
}

// The tangent of half the angle grows by stageAspect / aspect. A 60 degree stage of 0.5625 on a
// 0.45 screen gives 0.577 * 1.25 = 0.722, so about 71.6 degrees.
float ScreenFit::FieldOfViewFor(float stageFov, float stageAspect, float aspect) {
  if (aspect >= stageAspect) return stageFov;
  float half = std::tan(stageFov * kDeg2Rad * 0.5f) * stageAspect / aspect;
  return 2 * std::atan(half) / kDeg2Rad;
}

float ScreenFit::MatchFor(float stageAspect, float aspect) { return aspect < stageAspect ? 0.0f : 1.0f; }

void ScreenFit::Create() {
  if (Camera* cam = GetComponent<Camera>()) stageFov_ = cam->fieldOfView;
  if (Canvas* c = canvas.get()) stageMatch_ = c->match;
  Fit();
}

// A phone turns and a browser window resizes while the game runs.
void ScreenFit::EveryFrame() { Fit(); }

void ScreenFit::Fit() {
  int w = Screen::width(), h = Screen::height();
  if (w == fittedW_ && h == fittedH_) return;
  // Noted before the zero test, so a window that comes back from zero size differs from this and
  // is fitted again.
  fittedW_ = w, fittedH_ = h;
  if (w <= 0 || h <= 0) return;
  float aspect = static_cast<float>(w) / static_cast<float>(h);
  // The stage's own shape keeps the scene's numbers exactly.
  bool stage = aspect == stageAspect;
  if (Camera* cam = GetComponent<Camera>())
    cam->fieldOfView = stage ? stageFov_ : FieldOfViewFor(stageFov_, stageAspect, aspect);
  if (Canvas* c = canvas.get()) c->match = stage ? stageMatch_ : MatchFor(stageAspect, aspect);
}

}  // namespace volley
