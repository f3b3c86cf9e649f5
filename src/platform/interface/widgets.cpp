/*
 * Implements images, texts and buttons: hit tests, fill geometry, text layout, clicks and checks
 * of field values. The registration blocks tie field names to members, and the Validate methods
 * report errors under those same names. Font sizes are stored in reference pixels and multiplied
 * by ScaleFactorFor when text is laid out or measured. A button looks up its bound component anew
 * at each click, through the same BoundComponent that Validate uses, so both apply one rule.
 */
#include "platform/interface/widgets.h"

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/component_type.h"
#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"
#include "platform/core/trace.h"

namespace volley {

VOLLEY_REGISTER(Image) {
  t.Field("color", &Image::color);
  t.Field("raycastTarget", &Image::raycastTarget);
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("fillDirection", &Image::fillDirection);
  t.Field("shape", &Image::shape);
  t.Field("cornerRadius", &Image::cornerRadius);
  t.Field("picture", &Image::picture);
}

VOLLEY_REGISTER(Text) {
  t.Field("color", &Text::color);
  t.Field("raycastTarget", &Text::raycastTarget);
  t.Field("text", &Text::text);
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
  t.Field("wrap", &Text::wrap);
  t.Field("lineSpacing", &Text::lineSpacing);
  t.Field("outlineColor", &Text::outlineColor);
  t.Field("outlineWidth", &Text::outlineWidth);
  t.Field("shadowColor", &Text::shadowColor);
  t.Field("shadowOffset", &Text::shadowOffset);
}

// Click is registered as a method, so another button can name it in its own binding. Listeners,
// the pressed flag and the click count are not registered.
VOLLEY_REGISTER(Button) {
  t.Field("target", &Button::target);
  t.Field("method", &Button::method);
  t.Field("component", &Button::component);
  t.Field("interactable", &Button::interactable);
  t.Field("pressedTint", &Button::pressedTint);
  t.Field("sound", &Button::sound);
  t.Method("Click", &Button::Click);
}

// The pointer argument is never read; its type alone selects the overload. A new enumerator needs
// a row here to have a name.
const std::vector<std::pair<const char*, FillDirection>>& EnumNames(FillDirection*) {
  static const std::vector<std::pair<const char*, FillDirection>> names = {{"LeftToRight", FillDirection::LeftToRight},
                                                                           {"RightToLeft", FillDirection::RightToLeft},
                                                                           {"BottomToTop", FillDirection::BottomToTop},
                                                                           {"TopToBottom", FillDirection::TopToBottom}};
  return names;
}

const std::vector<std::pair<const char*, ImageShape>>& EnumNames(ImageShape*) {
  static const std::vector<std::pair<const char*, ImageShape>> names = {
      {"Rect", ImageShape::Rect}, {"RoundedRect", ImageShape::RoundedRect}, {"Circle", ImageShape::Circle}};
  return names;
}

namespace {
// Walks from the object up to its root, inserting each name in front: "OK" becomes "Panel/OK",
// then "Menu/Panel/OK". A null object gives an empty path.
std::string PathOf(const SceneObject* o) {
  std::string p;
  for (; o; o = o->parent()) {
    if (!p.empty()) p.insert(0, "/");
    p.insert(0, o->name);
  }
  return p;
}
}  // namespace

// Answers for this graphic alone: whether another one covers it at that point is not considered.
// The canvas must be active as well as the graphic.
bool Graphic::Hittable(Vector2 screenPx) const {
  if (!raycastTarget || !isActiveAndEnabled()) return false;
  InterfaceRect* r = rect();
  if (!r) return false;
  Canvas* c = r->canvas();
  if (!c || !c->isActiveAndEnabled()) return false;
  return r->Contains(screenPx);
}

ScreenRect Image::FilledRect() const {
  InterfaceRect* r = rect();
  if (!r) return {};
  ScreenRect s = r->screenRect();
  // fillAmount is a public field that can be set without SetFillAmount, so it is clamped again
  // here.
  float f = Clamp01(fillAmount);
  switch (fillDirection) {
    case FillDirection::LeftToRight:
      s.width *= f;
      break;
    case FillDirection::RightToLeft:
      // The right edge must stay put, so x moves by the part cut off. With x 100, width 200 and a
      // fill of 0.25, x becomes 250 and the width 50. x is computed first because it needs the
      // full width.
      s.x += s.width * (1 - f);
      s.width *= f;
      break;
    case FillDirection::BottomToTop:
      // y grows upward, so filling from the bottom leaves y alone, while filling from the top has
      // to raise it.
      s.height *= f;
      break;
    case FillDirection::TopToBottom:
      s.y += s.height * (1 - f);
      s.height *= f;
      break;
  }
  return s;
}

void Image::Validate(FieldErrors& errors) const {
  // Written as a negated range so that NaN, which fails every comparison, is reported too.
  if (!(fillAmount >= 0 && fillAmount <= 1)) errors.Fail("fillAmount", "a number from 0 to 1");
  if (!(cornerRadius >= 0)) errors.Fail("cornerRadius", "a radius of 0 or more reference pixels");
}

TextLayout Text::Layout() const {
  InterfaceRect* r = rect();
  ScreenRect box = r ? r->screenRect() : ScreenRect{};
  TextSettings s;
  s.pixelSize = fontSize * ScaleFactorFor(object());
  s.lineSpacing = lineSpacing;
  // Without a rectangle the box is empty and has no width to wrap to, so the text is laid out
  // unwrapped.
  s.wrap = wrap && r;
  s.alignment = alignment;
  return Font::Default().Layout(text, box, s);
}

// Uses the same scaled size as Layout, but takes no account of wrapping, outline or shadow.
float Text::preferredWidth() const { return Font::Default().MeasureWidth(text, fontSize * ScaleFactorFor(object())); }

void Text::Validate(FieldErrors& errors) const {
  if (!(fontSize > 0 && fontSize <= 2000)) errors.Fail("fontSize", "a size from above 0 to 2000 reference pixels");
  if (!(lineSpacing > 0 && lineSpacing <= 10)) errors.Fail("lineSpacing", "a factor from above 0 to 10");
  if (!(outlineWidth >= 0 && outlineWidth <= 32)) errors.Fail("outlineWidth", "a width from 0 to 32 reference pixels");
  // A shadow may fall to either side, so negative offsets are fine and only infinities and NaN are
  // refused.
  if (!std::isfinite(shadowOffset.x) || !std::isfinite(shadowOffset.y)) errors.Fail("shadowOffset", "finite numbers");
}

namespace {
// The component a binding calls: of the named type when one is given,
// otherwise the first that registers the method.
Component* BoundComponent(const SceneObject* target, const MethodName& method, const ComponentTypeName& typeName) {
  if (!target) return nullptr;
  // Component order decides between several matches. One of the right type that lacks the method
  // is passed over, and the search goes on.
  for (Component* c : target->components()) {
    if (!c->Alive()) continue;
    if (!typeName.empty() && !typeName.Is(c->type())) continue;
    if (c->type().FindMethod(method)) return c;
  }
  return nullptr;
}
}  // namespace

// Does not look at interactable; ProcessPointer checks that before it calls, so a direct call
// clicks a button that is not interactable too.
void Button::Click() {
  // Counted first, so the bound method and the listeners already see this click in clickCount().
  clicks_++;
  Trace::Event("button", {{"object", PathOf(object())}, {"method", method.text()}});
  if (!method.empty()) {
    if (Component* c = BoundComponent(target.get(), method, component))
      c->CallMethod(method);
    else
      Log::Error("button '" + PathOf(object()) + "': no live component" +
                 (component.empty() ? "" : " '" + component.text() + "'") + " with a public method '" + method.text() +
                 "' on '" + (target ? PathOf(target.get()) : std::string("(no target)")) + "'");
  }
  // After the method: a sound switch turned on is heard, turned off is not.
  if (!sound.empty()) Audio::Play(sound.c_str());
  // Copied: a listener may add listeners.
  auto listeners = listeners_;
  // A listener added during this loop is first called on the next click.
  for (auto& f : listeners) f();
}

void Button::Validate(FieldErrors& errors) const {
  if (!sound.empty() && !Audio::Listed(sound))
    errors.Fail("sound", std::string("the name of a sound in ") + Audio::kSoundList + " ('" + sound + "' is none)");
  // A button with neither method nor target is valid, since it may work through listeners alone. A
  // target without a method is an unfinished binding.
  if (method.empty()) {
    if (target) errors.Fail("method", "the name of a public method to call on 'target'");
    return;
  }
  if (!target) {
    errors.Fail("target", "a path to the object whose component has the method '" + method.text() + "'");
    return;
  }
  if (!component.empty()) {
    // A missing type is reported by itself and ends the check, so the method error below is left
    // for targets that do have the type.
    bool found = false;
    for (Component* c : target->components()) found = found || component.Is(c->type());
    if (!found) {
      errors.Fail("component",
                  "a component type on '" + PathOf(target.get()) + "' ('" + component.text() + "' is not there)");
      return;
    }
  }
  if (!BoundComponent(target.get(), method, component)) {
    // Lists what could have been named, under the same type filter as the binding, so the message
    // shows the valid choices.
    std::string known;
    for (Component* c : target->components())
      if (component.empty() || component.Is(c->type()))
        for (auto& m : c->type().methods) known += (known.empty() ? "" : ", ") + c->type().name + "." + m.name.text();
    errors.Fail("method", "a public method of a component on '" + PathOf(target.get()) + "' (has " +
                              (known.empty() ? std::string("none") : known) + "; '" + method.text() + "' is not one)");
  }
}

}  // namespace volley
