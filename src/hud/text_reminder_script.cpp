/*
 * Caches the sibling text and its colour on the first frame, then writes that cached colour back
 * every frame with a new alpha, so a colour set elsewhere later is overwritten.
 */
#include "hud/text_reminder_script.h"

#include "hud/angles.h"
#include "hud/needs_sibling.h"
#include "platform/core/fields.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "util/a.h"

namespace volley {

VOLLEY_REGISTER(TextReminderScript) {}

void TextReminderScript::Validate(FieldErrors& errors) const { NeedSibling<Text>(*this, errors, "a Text"); }

void TextReminderScript::BeforeFirstFrame() {
  myText_ = Ref<Text>(GetComponent<Text>());
  if (myText_) varCol_ = myText_->color;
}

void TextReminderScript::EveryFrame() {
  if (!myText_) return;
  // Maps the sine from -1..1 to 0..1; angle 0 starts the text at half alpha.
  float alpha = (hud::SinDeg(angleCounter_) + 1) * 0.5f;
  angleCounter_ = hud::StepAngle(angleCounter_, angleSpeed_);
  varCol_.a = alpha;
  myText_->color = varCol_;
}

}  // namespace volley
