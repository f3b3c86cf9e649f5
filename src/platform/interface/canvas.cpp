/*
 * Works out where interface rectangles lie on the screen and how large a reference pixel is there.
 * The shown code caches nothing: InterfaceRect::screenRect asks ParentScreenRect for its parent's
 * rectangle, which calls screenRect on the nearest ancestor that has one, and so on up to a canvas
 * or the bare screen. Offsets and sizes are multiplied by the canvas's scale factor on the way
 * out, and SetWorldPosition divides by it on the way in.
 */
#include "platform/interface/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/interface/interface.h"

namespace volley {

VOLLEY_REGISTER(Canvas) {
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("match", &Canvas::match);
  t.Field("sortOrder", &Canvas::sortOrder);
  // First in the every-frame phase: taps see last frame's interface.
  t.ExecutionOrder(-10000);
}

VOLLEY_REGISTER(InterfaceRect) {
  t.Field("anchorMin", &InterfaceRect::anchorMin);
  t.Field("anchorMax", &InterfaceRect::anchorMax);
  t.Field("pivot", &InterfaceRect::pivot);
  t.Field("anchoredPosition", &InterfaceRect::anchoredPosition);
  t.Field("sizeDelta", &InterfaceRect::sizeDelta);
}

float Canvas::scaleFactor() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // A geometric blend keeps 0.5 fair between a wide and a tall screen.
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  // Blending logarithms lets doubling and halving cancel out: at 2160 x 960 against 1080 x 1920,
  // lw is 1, lh is -1, and match 0.5 gives 2^0 = 1.
  return std::exp2(Lerp(lw, lh, Clamp01(match)));
}

ScreenRect Canvas::screenRect() const {
  const ScreenInsets safe = Screen::safeArea();
  // The insets are taken off, and the size stops at zero if they exceed the screen. With 100 at
  // the top of 1080 x 1920 this is 0, 0, 1080, 1820.
  return {safe.left, safe.bottom, std::max(0.0f, static_cast<float>(Screen::width()) - safe.left - safe.right),
          std::max(0.0f, static_cast<float>(Screen::height()) - safe.bottom - safe.top)};
}

void Canvas::EveryFrame() { Interface::ProcessPointer(); }

void Canvas::Validate(FieldErrors& errors) const {
  // Written as a negated test so that NaN fails too.
  if (!(referenceResolution.x > 0 && referenceResolution.y > 0))
    errors.Fail("referenceResolution", "a positive width and height");
  if (!(match >= 0 && match <= 1)) errors.Fail("match", "a number from 0 to 1");
}

ScreenRect ParentScreenRect(const SceneObject* child) {
  // Starts above the child and passes over ancestors with neither component. A canvas wins over a
  // rectangle on the same object.
  for (const SceneObject* p = child ? child->parent() : nullptr; p; p = p->parent()) {
    if (auto* c = p->GetComponent<Canvas>()) return c->screenRect();
    if (auto* r = p->GetComponent<InterfaceRect>()) return r->screenRect();
  }
  return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

float ScaleFactorFor(const SceneObject* obj) {
  auto* c = obj ? obj->GetComponentInParent<Canvas>() : nullptr;
  return c ? c->scaleFactor() : 1.0f;
}

Canvas* InterfaceRect::canvas() const { return GetComponentInParent<Canvas>(); }

ScreenRect InterfaceRect::screenRect() const {
  if (auto* c = GetComponent<Canvas>()) return c->screenRect();
  ScreenRect p = ParentScreenRect(object());
  float s = ScaleFactorFor(object());
  Vector2 aMin{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
  Vector2 aMax{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
  // With a parent 1000 wide at x 0, anchors and pivot at 0.5, scale 2, sizeDelta.x 100 and
  // anchoredPosition.x 10, the width is 0 + 200, the pivot lands at 500 + 20 = 520 and the left
  // edge at 520 - 100 = 420.
  Vector2 sz{aMax.x - aMin.x + sizeDelta.x * s, aMax.y - aMin.y + sizeDelta.y * s};
  Vector2 piv{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x * s,
              aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y * s};
  return {piv.x - sz.x * pivot.x, piv.y - sz.y * pivot.y, sz.x, sz.y};
}

Vector2 InterfaceRect::size() const {
  ScreenRect r = screenRect();
  return {r.width, r.height};
}

Vector3 InterfaceRect::position() const {
  ScreenRect r = screenRect();
  return {r.x + r.width * pivot.x, r.y + r.height * pivot.y, 0};
}

void InterfaceRect::SetWorldPosition(Vector3 screenPx) {
  if (GetComponent<Canvas>()) return;  // the canvas covers the screen
  Vector3 now = position();
  float s = ScaleFactorFor(object());
  if (s <= 0) return;
  // Only the difference is added, in reference pixels: moving the pivot from 520 to 560 at scale 2
  // adds 20.
  anchoredPosition.x += (screenPx.x - now.x) / s;
  anchoredPosition.y += (screenPx.y - now.y) / s;
}

void InterfaceRect::Validate(FieldErrors& errors) const {
  auto fraction = [](float v) { return v >= -10 && v <= 10; };
  if (!fraction(anchorMin.x) || !fraction(anchorMin.y))
    errors.Fail("anchorMin", "fractions of the parent, like [0, 0]");
  if (!fraction(anchorMax.x) || !fraction(anchorMax.y))
    errors.Fail("anchorMax", "fractions of the parent, like [1, 1]");
  if (anchorMin.x > anchorMax.x || anchorMin.y > anchorMax.y)
    errors.Fail("anchorMax", "anchors at or above anchorMin in x and y");
  if (!fraction(pivot.x) || !fraction(pivot.y)) errors.Fail("pivot", "fractions of the rectangle, like [0.5, 0.5]");
  if (!std::isfinite(anchoredPosition.x) || !std::isfinite(anchoredPosition.y))
    errors.Fail("anchoredPosition", "finite numbers");
  if (!std::isfinite(sizeDelta.x) || !std::isfinite(sizeDelta.y)) errors.Fail("sizeDelta", "finite numbers");
}

bool ScreenPointToWorldPointInRectangle(const InterfaceRect& rect, Vector2 screenPx, Vector3& worldPoint) {
  // On false worldPoint is left unchanged. Whether the point lies inside the rectangle is not
  // checked.
  if (!rect.canvas()) return false;
  worldPoint = {screenPx.x, screenPx.y, 0};
  return true;
}

}  // namespace volley
