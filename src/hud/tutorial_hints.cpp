/*
 * Three hints share one pattern: the first frame caches a widget on the same object, and each
 * frame computes a value from an integer angle, writes it to the widget and steps the angle. The
 * value comes from the angle before the step, so the starting angle is shown too. A hint that
 * finds no widget stays idle.
 */
#include "hud/tutorial_hints.h"

#include "hud/angles.h"
#include "platform/core/fields.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "util/a.h"

VOLLEY_REGISTER(FingerPath) {
  t.Field("xLength", &FingerPath::xLength);
  t.Field("yLength", &FingerPath::yLength);
  t.Field("angleSpeed", &FingerPath::angleSpeed);
  t.Field("angleCos", &FingerPath::angleCos);
  t.Field("angleSin", &FingerPath::angleSin);
}
VOLLEY_REGISTER(XDragInstruct) {
  t.Field("left", &XDragInstruct::left);
  t.Field("right", &XDragInstruct::right);
}
VOLLEY_REGISTER(TextReminderScript) {}

namespace {
// The hints move what sits on their own object; without it there is nothing to animate.
template <class W>
void NeedSibling(const Component& c, FieldErrors& errors, const char* what) {
  if (!c.GetComponent<W>()) errors.Fail("type", std::string(what) + " on the same object");
}
}  // namespace

void FingerPath::Validate(FieldErrors& errors) const { NeedSibling<InterfaceRect>(*this, errors, "an InterfaceRect"); }

void FingerPath::BeforeFirstFrame() {
  rt_ = Ref<InterfaceRect>(GetComponent<InterfaceRect>());
  if (!rt_) return;
  Vector3 p = rt_->position();
  startPos_ = Vector2(p.x, p.y);
}

void FingerPath::EveryFrame() {
  if (!rt_) return;
  // Offsets are added to the stored start, not to the last position, so rounding errors cannot
  // build up. From angles 0 and 0 the finger starts xLength to the right; at 90 and 180 both
  // offsets are about 0 and it crosses the centre.
  rt_->SetWorldPosition(
      Vector3(startPos_.x + hud::CosDeg(angleCos) * xLength, startPos_.y + hud::SinDeg(angleSin) * yLength, 0));
  angleCos = hud::StepAngle(angleCos, angleSpeed);
  angleSin = hud::StepAngle(angleSin, 2 * angleSpeed);
}

void XDragInstruct::Validate(FieldErrors& errors) const {
  NeedSibling<InterfaceRect>(*this, errors, "an InterfaceRect");
}

void XDragInstruct::BeforeFirstFrame() { rt_ = Ref<InterfaceRect>(GetComponent<InterfaceRect>()); }

void XDragInstruct::EveryFrame() {
  if (!rt_) return;
  // Counter 0 gives 0.5, the middle; 90 gives 1, which is right, and 270 gives 0, which is left.
  float t = (hud::SinDeg(counter_) + 1) * 0.5f;
  float x = Lerp(left, right, t);
  Vector2 ap = rt_->anchoredPosition;
  Vector3 moved = A::ChangeX(x, Vector3(ap.x, ap.y, 0));
  rt_->anchoredPosition = Vector2(moved.x, moved.y);
  counter_ = hud::StepAngle(counter_, 3);
}

void TextReminderScript::Validate(FieldErrors& errors) const { NeedSibling<Text>(*this, errors, "a Text"); }

void TextReminderScript::BeforeFirstFrame() {
  myText_ = Ref<Text>(GetComponent<Text>());
  if (myText_) varCol_ = myText_->color;
}

void TextReminderScript::EveryFrame() {
  if (!myText_) return;
  float alpha = (hud::SinDeg(angleCounter_) + 1) * 0.5f;
  angleCounter_ = hud::StepAngle(angleCounter_, angleSpeed_);
  // Only alpha changes in the cached colour, so red, green and blue stay as BeforeFirstFrame read
  // them.
  varCol_.a = alpha;
  myText_->color = varCol_;
}
