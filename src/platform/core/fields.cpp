#include "platform/core/fields.h"

#include <cmath>
#include <limits>

#include "platform/core/content.h"

void LoadContext::Fail(const std::string& expected) const {
  std::string where = "object '" + objectPath + "'";
  if (!component.empty()) where += ", component '" + component + "'";
  if (!field.empty()) where += ", field '" + field + "'";
  doc->Fail(pointer, where + ": expected " + expected + ", got " + (value ? JsonShown(*value) : "nothing"));
}

LoadContext LoadContext::Child(const Json& v, const std::string& key) const {
  LoadContext c = *this;
  c.value = &v;
  c.pointer = JsonPointerChild(pointer, key);
  c.field = field + "." + key;
  return c;
}

LoadContext LoadContext::Child(const Json& v, size_t index) const {
  LoadContext c = *this;
  c.value = &v;
  c.pointer = JsonPointerChild(pointer, index);
  c.field = field + "[" + std::to_string(index) + "]";
  return c;
}

static float FiniteFloat(LoadContext& c) {
  if (!c.value->is_number()) c.Fail("a number");
  double d = c.value->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) c.Fail("a finite number");
  return static_cast<float>(d);
}

void FieldTraits<bool>::Load(bool& out, LoadContext& c) {
  if (!c.value->is_boolean()) c.Fail("true or false");
  out = c.value->get<bool>();
}

void FieldTraits<int>::Load(int& out, LoadContext& c) {
  if (!c.value->is_number_integer()) c.Fail("a whole number");
  long long v = c.value->get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) c.Fail("a 32-bit whole number");
  out = static_cast<int>(v);
}

void FieldTraits<float>::Load(float& out, LoadContext& c) { out = FiniteFloat(c); }

void FieldTraits<std::string>::Load(std::string& out, LoadContext& c) {
  if (!c.value->is_string()) c.Fail("a text");
  out = c.value->get<std::string>();
}

static void LoadFloats(LoadContext& c, float* out, size_t n, size_t nMax, const char* what) {
  if (!c.value->is_array() || c.value->size() < n || c.value->size() > nMax) c.Fail(what);
  for (size_t i = 0; i < c.value->size(); i++) {
    LoadContext e = c.Child((*c.value)[i], i);
    out[i] = FiniteFloat(e);
  }
}

void FieldTraits<Vector2>::Load(Vector2& out, LoadContext& c) {
  float f[2];
  LoadFloats(c, f, 2, 2, "[x, y]");
  out = {f[0], f[1]};
}

void FieldTraits<Vector3>::Load(Vector3& out, LoadContext& c) {
  float f[3];
  LoadFloats(c, f, 3, 3, "[x, y, z]");
  out = {f[0], f[1], f[2]};
}

void FieldTraits<Quaternion>::Load(Quaternion& out, LoadContext& c) {
  float f[3];
  LoadFloats(c, f, 3, 3, "Euler angles [x, y, z] in degrees");
  out = Quaternion::Euler(f[0], f[1], f[2]);
}

void FieldTraits<Color>::Load(Color& out, LoadContext& c) {
  if (c.value->is_string()) {
    if (!Color::ParseHtmlString(c.value->get<std::string>(), out)) c.Fail("a colour such as \"#RRGGBB\" or \"red\"");
    return;
  }
  float f[4] = {0, 0, 0, 1};
  LoadFloats(c, f, 3, 4, "a colour [r, g, b] or [r, g, b, a] in 0..1, or \"#RRGGBB\"");
  out = {f[0], f[1], f[2], f[3]};
}

SceneObject* ResolveObjectReference(LoadContext& c, const std::string& text) {
  if (text.size() > 5 && text.compare(text.size() - 5, 5, ".json") == 0) {
    try {
      return Content::LoadTemplate(text);
    } catch (const ContentError& e) {
      c.Fail(std::string("a loadable template (") + e.what() + ")");
    }
  }
  SceneObject* o = c.findObject ? c.findObject(text) : nullptr;
  if (!o) c.Fail("a path to an object in this file, or a template file");
  return o;
}

void FieldTraits<Ref<SceneObject>>::Load(Ref<SceneObject>& out, LoadContext& c) {
  if (c.value->is_null()) {
    out.reset();
    return;
  }
  if (!c.value->is_string()) c.Fail("a path to an object, or a template file");
  std::string text = c.value->get<std::string>();
  Ref<SceneObject>* target = &out;
  LoadContext copy = c;
  auto resolve = [target, copy, text]() mutable { *target = Ref<SceneObject>(ResolveObjectReference(copy, text)); };
  if (c.deferred)
    c.deferred->push_back(resolve);
  else
    resolve();
}
