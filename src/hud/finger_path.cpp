/*
 * Each frame puts the rectangle at a centre read once before the first frame, plus a cosine offset
 * in x and a sine offset in y, and then advances both angles.
 */
#include "hud/finger_path.h"

#include "hud/angles.h"
#include "hud/needs_sibling.h"
#include "platform/core/fields.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "util/a.h"

namespace volley {

VOLLEY_REGISTER(FingerPath) {
  t.Field("xLength", &FingerPath::xLength);
  t.Field("yLength", &FingerPath::yLength);
  t.Field("angleSpeed", &FingerPath::angleSpeed);
  t.Field("angleCos", &FingerPath::angleCos);
  t.Field("angleSin", &FingerPath::angleSin);
}

void FingerPath::Validate(FieldErrors& errors) const { NeedSibling<InterfaceRect>(*this, errors, "an InterfaceRect"); }

void FingerPath::BeforeFirstFrame() {
  rt_ = Ref<InterfaceRect>(GetComponent<InterfaceRect>());
  if (!rt_) return;
  Vector3 p = rt_->position();
  startPos_ = Vector2(p.x, p.y);
}

void FingerPath::EveryFrame() {
  if (!rt_) return;
  // The angles are used before they step, so with both at 0 the first frame stands xLength right
  // of the centre.
  rt_->SetWorldPosition(
      Vector3(startPos_.x + hud::CosDeg(angleCos) * xLength, startPos_.y + hud::SinDeg(angleSin) * yLength, 0));
  angleCos = hud::StepAngle(angleCos, angleSpeed);
  // At 5 degrees per frame x repeats after 72 frames and y after 36, which crosses the path into
  // an eight.
  angleSin = hud::StepAngle(angleSin, 2 * angleSpeed);
}

}  // namespace volley
