/*
 * Sets the local height to the starting height plus a sine offset of at most 0.3, stepping the
 * angle 5 degrees per frame.
 */
#include "hud/arrow_script.h"

#include "hud/angles.h"
#include "platform/core/fields.h"

namespace volley {

VOLLEY_REGISTER(ArrowScript) {}

void ArrowScript::BeforeFirstFrame() { yPos_ = node()->localPosition().y; }

void ArrowScript::EveryFrame() {
  Vector3 p = node()->localPosition();
  node()->SetLocalPosition(Vector3(p.x, yPos_ + hud::SinDeg(angleCounter_) * margin_, p.z));
  angleCounter_ = hud::StepAngle(angleCounter_, angleSpeed_);
}

}  // namespace volley
