// The overlay canvas and the rectangles laid out on it. Everything here is
// in screen pixels with (0, 0) at the lower-left corner, like Input and the
// camera. Designers write sizes and offsets in reference pixels (a
// 1080 x 1920 portrait screen); the canvas scales them to the real screen.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

// An axis-aligned rectangle on the screen, in pixels.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;

  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included, so a point on a shared edge hits both neighbours.
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// The root of an overlay: its rectangle is the whole screen, and its
// children are drawn on top of the 3D scene in hierarchy order (later
// siblings on top). Several canvases draw by sortOrder, then creation order.
class Canvas : public Component {
  VOLLEY_COMPONENT(Canvas)
 public:
  Vector2 referenceResolution{1080, 1920};
  // 0 follows the width, 1 the height, between them a geometric blend.
  float match = 0.5f;
  int sortOrder = 0;

  // Screen pixels per reference pixel for the current Screen size.
  float scaleFactor() const;
  ScreenRect screenRect() const;

  // Button taps are handled here, once per frame, at the start of the
  // every-frame phase (the canvas runs first there), so a tap sees the
  // interface as it was drawn last frame.
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;
};

// Where a widget sits: anchors are fractions of the parent rectangle (the
// nearest ancestor with a rectangle, or the canvas), the pivot a fraction of
// this rectangle; anchoredPosition is the pivot's offset from the anchor
// point and sizeDelta what the rectangle adds to the anchors' span, both in
// reference pixels. The node's pose is not used for layout.
class InterfaceRect : public Component {
  VOLLEY_COMPONENT(InterfaceRect)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};

  // The rectangle on the screen, computed from the parents each call.
  ScreenRect screenRect() const;
  // The size in screen pixels.
  Vector2 size() const;
  // The pivot's world position. On an overlay canvas world units are screen
  // pixels, so this is the pivot's screen point with z = 0.
  Vector3 position() const;
  // Moves the rectangle so its pivot lands on `screenPx` (z is ignored);
  // anchors and size stay, anchoredPosition follows.
  void SetWorldPosition(Vector3 screenPx);
  bool Contains(Vector2 screenPx) const { return screenRect().Contains(screenPx); }

  // The canvas this rectangle lies on; null when it is on none.
  Canvas* canvas() const;
  void Validate(FieldErrors& errors) const override;
};

// The parent rectangle `child` is laid out in: the nearest ancestor's
// rectangle, or the whole canvas/screen.
ScreenRect ParentScreenRect(const SceneObject* child);
// Screen pixels per reference pixel for an object (its canvas's factor, 1
// without a canvas).
float ScaleFactorFor(const SceneObject* obj);

// The screen-to-rectangle conversion: on an overlay canvas the rectangle's
// plane is the screen itself, so the world point is the screen point with
// z = 0. Returns false when the rectangle lies on no canvas.
bool ScreenPointToWorldPointInRectangle(const InterfaceRect& rect, Vector2 screenPx, Vector3& worldPoint);

}  // namespace volley
