/*
 * The first frame records the goal position and the squared starting distance, and each frame
 * after that turns the current squared distance into a fill amount. BeforeFirstFrame has to run
 * first, since it sets both ends of that range.
 */
#include "hud/progress_bar.h"

#include "platform/core/fields.h"
#include "platform/interface/widgets.h"

namespace volley {

VOLLEY_REGISTER(ProgressBar) {
  t.Field("fillImage", &ProgressBar::fillImage);
  t.Field("PC", &ProgressBar::PC);
  t.Field("FinishLine", &ProgressBar::FinishLine);
}

void ProgressBar::Validate(FieldErrors& errors) const {
  if (!fillImage) errors.Fail("fillImage", "a path to an object with an Image");
  if (!PC) errors.Fail("PC", "a path to the tracked object");
  if (!FinishLine) errors.Fail("FinishLine", "a path to the finish line object");
}

float ProgressBar::GetDist() const { return (endPos_ - PC->node()->position()).SqrMagnitude(); }

void ProgressBar::BeforeFirstFrame() {
  if (!PC || !FinishLine) return;
  // Taken once: a line that moves later does not move the goal.
  endPos_ = FinishLine->node()->position();
  fullDist_ = GetDist();
}

void ProgressBar::EveryFrame() {
  if (!PC || !fillImage) return;
  if (PC->node()->position().z > endPos_.z) return;
  // The range runs backwards, from the full distance down to 0: starting at 100, a squared
  // distance of 25 gives a fill of 0.75.
  fillImage->SetFillAmount(InverseLerp(fullDist_, 0, GetDist()));
}

}  // namespace volley
