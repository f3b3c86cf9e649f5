/*
 * Turns the sine of a frame-stepped counter into a blend between left and right and writes it to
 * the anchored x of the rectangle cached on the first frame.
 */
#include "hud/x_drag_instruct.h"

#include "hud/angles.h"
#include "hud/needs_sibling.h"
#include "platform/core/fields.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "util/a.h"

namespace volley {

VOLLEY_REGISTER(XDragInstruct) {
  t.Field("left", &XDragInstruct::left);
  t.Field("right", &XDragInstruct::right);
}

void XDragInstruct::Validate(FieldErrors& errors) const {
  NeedSibling<InterfaceRect>(*this, errors, "an InterfaceRect");
}

void XDragInstruct::BeforeFirstFrame() { rt_ = Ref<InterfaceRect>(GetComponent<InterfaceRect>()); }

void XDragInstruct::EveryFrame() {
  if (!rt_) return;
  float t = (hud::SinDeg(counter_) + 1) * 0.5f;
  float x = Lerp(left, right, t);
  Vector2 ap = rt_->anchoredPosition;
  Vector3 moved = A::ChangeX(x, Vector3(ap.x, ap.y, 0));
  rt_->anchoredPosition = Vector2(moved.x, moved.y);
  // Stepping after use shows angle 0 first; at 3 degrees a frame, right is reached after 30 steps.
  counter_ = hud::StepAngle(counter_, 3);
}

}  // namespace volley
