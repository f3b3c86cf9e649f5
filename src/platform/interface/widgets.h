// The widgets drawn on a canvas: images, texts and buttons. Each sits on an
// object with an InterfaceRect; a panel is a plain object whose active flag
// shows or hides it with its children.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/component_type_name.h"
#include "platform/core/math.h"
#include "platform/interface/canvas.h"
#include "platform/interface/font.h"

namespace volley {

class Picture;

// What images and texts share: a colour and whether the raycast sees them.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  InterfaceRect* rect() const { return GetComponent<InterfaceRect>(); }
  // Visible and hit only while active and enabled on a canvas.
  bool Hittable(Vector2 screenPx) const;
};

enum class FillDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
enum class ImageShape { Rect, RoundedRect, Circle };
const std::vector<std::pair<const char*, FillDirection>>& EnumNames(FillDirection*);
const std::vector<std::pair<const char*, ImageShape>>& EnumNames(ImageShape*);

class Image : public Graphic {
  VOLLEY_COMPONENT(Image)
 public:
  // The part of the rectangle drawn, from the direction's start edge.
  float fillAmount = 1;
  FillDirection fillDirection = FillDirection::LeftToRight;
  ImageShape shape = ImageShape::Rect;
  float cornerRadius = 24;  // reference pixels, for RoundedRect
  // Drawn stretched over the rectangle and tinted by the colour; none: a
  // plain colour. A content path such as "interface/finger.png".
  const Picture* picture = nullptr;

  void SetFillAmount(float f) { fillAmount = Clamp01(f); }
  // The drawn part of the rectangle (the hit test uses the whole one).
  ScreenRect FilledRect() const;
  void Validate(FieldErrors& errors) const override;
};

class Text : public Graphic {
  VOLLEY_COMPONENT(Text)
 public:
  std::string text;
  float fontSize = 64;  // reference pixels
  TextAlignment alignment = TextAlignment::MiddleCenter;
  bool wrap = true;
  float lineSpacing = 1;
  // The bold white-with-dark-outline look: an outline of outlineWidth
  // reference pixels (0: none) and a shadow offset (zero: none).
  Color outlineColor{0.1f, 0.1f, 0.15f, 1};
  float outlineWidth = 0;
  Color shadowColor{0, 0, 0, 0.5f};
  Vector2 shadowOffset{0, 0};

  // Laid out in its rectangle at the canvas's scale.
  TextLayout Layout() const;
  // Width in screen pixels of the text on one line.
  float preferredWidth() const;
  void Validate(FieldErrors& errors) const override;
};

// Calls `method` on the components of `target` when tapped: pressed and
// released over it (the topmost widget under the pointer belongs to it or to
// one of its children), both times. With "component" set, only a component of
// that type name is called; otherwise the first one that has the method.
class Button : public Component {
  VOLLEY_COMPONENT(Button)
 public:
  Ref<SceneObject> target;
  MethodName method;
  ComponentTypeName component;
  bool interactable = true;
  // Multiplies the colour of the image on this object while pressed.
  Color pressedTint{0.8f, 0.8f, 0.8f, 1};
  // Heard on every click; empty for none.
  std::string sound = "button";

  // Listeners added in code run after the bound method.
  void AddListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  // What a tap does; callable directly.
  void Click();
  bool pressed() const { return pressed_; }
  int clickCount() const { return clicks_; }

  void Validate(FieldErrors& errors) const override;

 private:
  friend class Interface;
  std::vector<std::function<void()>> listeners_;
  bool pressed_ = false;
  int clicks_ = 0;
};

}  // namespace volley
