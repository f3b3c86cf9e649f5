/*
 * Raises short texts from world points, with one routine driving one child widget per rise.
 * PlayPlusString projects the point to the screen, holds it under the `below` rectangles, takes
 * the next child in turn and eases it upward frame by frame. Cut stops the routines and parks the
 * texts itself. The child count and parking spot come from BeforeFirstFrame; until it has run, a
 * rise ends at once.
 */
#include "hud/plus_point_script.h"

#include <algorithm>

#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "platform/render/camera.h"

namespace volley {

namespace {
constexpr float kRise = 500;  // pixels
constexpr float kGap = 16;    // pixels kept between a text and the rectangle above it
}  // namespace

VOLLEY_REGISTER(PlusPointScript) { t.Field("below", &PlusPointScript::below); }

void PlusPointScript::BeforeFirstFrame() {
  textCount_ = node()->childCount();
  if (textCount_ == 0) return;
  // Every text is parked at the first one's rest position after its run.
  if (auto* rect = node()->GetChild(0)->object()->GetComponent<InterfaceRect>()) {
    Vector3 p = rect->position();
    tempStart_ = Vector2(p.x, p.y);
  }
}

void PlusPointScript::PlayRiseString(Vector3 pos, const std::string& st) { StartRoutine(PlayPlusString(pos, st)); }

void PlusPointScript::Cut() {
  // A stopped routine never reaches its own parking line, so the loop below does that work and
  // hides the text.
  StopAllRoutines();
  for (int i = 0; i < textCount_ && i < node()->childCount(); i++) {
    SceneObject* child = node()->GetChild(i)->object();
    if (auto* rect = child->GetComponent<InterfaceRect>())
      rect->SetWorldPosition(Vector3(tempStart_.x, tempStart_.y, 0));
    if (auto* text = child->GetComponent<Text>()) text->color.a = 0;
  }
}

float PlusPointScript::Ceiling(float x, float halfWidth, float halfHeight) const {
  // With no rectangle overhead this huge value comes back, and the caller's min keeps its own
  // height.
  float top = 1e9f;
  for (const Ref<InterfaceRect>& r : below) {
    if (!r) continue;
    ScreenRect b = r->screenRect();
    if (x + halfWidth <= b.x || x - halfWidth >= b.x + b.width) continue;
    // For a rectangle whose lower edge is at 900 and a text 40 high, the centre may reach 900 - 16
    // - 20 = 864.
    top = std::min(top, b.y - kGap - halfHeight);
  }
  return top;
}

Routine PlusPointScript::PlayPlusString(Vector3 worldPos, std::string st) {
  const int n = 40;
  // Without texts, or with children gone since they were counted, there is nothing to raise.
  if (textCount_ == 0 || counter_ >= node()->childCount()) co_return;
  SceneObject* child = node()->GetChild(counter_)->object();
  Ref<InterfaceRect> rect(child->GetComponent<InterfaceRect>());
  Ref<Text> text(child->GetComponent<Text>());
  Camera* cam = Camera::main();
  if (!rect || !text || !cam) co_return;
  Vector3 s = cam->WorldToScreenPoint(worldPos);
  ScreenRect own = rect->screenRect();
  float top = Ceiling(s.x, 0.5f * own.width, 0.5f * own.height);
  s.y = std::min(s.y, top);
  Vector2 e(s.x, std::min(s.y + kRise, top));
  text->text = st;
  Color col = text->color;
  text->color = Color(col.r, col.g, col.b, 1);
  // Moves on before the first wait, so a second rise started in the same frame gets the next
  // widget.
  counter_ = counter_ < textCount_ - 1 ? counter_ + 1 : 0;
  rect->SetWorldPosition(Vector3(s.x, s.y, 0));
  for (int i = 0; i < n; i++) {
    // Someone may have destroyed the widget while it rose.
    if (!rect || !text) co_return;
    Vector3 p = rect->position();
    // Each step covers 15% of the distance left, so the text starts fast and slows; after 40 steps
    // about 0.15% remains.
    rect->SetWorldPosition(Vector3(p.x + 0.15f * (e.x - p.x), p.y + 0.15f * (e.y - p.y), 0));
    if (i >= n / 2) {
      // Step 20 gives alpha 1 and step 30 gives 0.5.
      float alpha = Lerp(1, 0, (static_cast<float>(i) / static_cast<float>(n) - 0.5f) * 2);
      text->color = Color(col.r, col.g, col.b, alpha);
    }
    co_await WaitFrame{};
  }
  if (rect) rect->SetWorldPosition(Vector3(tempStart_.x, tempStart_.y, 0));
}

}  // namespace volley
