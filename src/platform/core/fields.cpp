/*
 * Checks the JSON values of designer fields and writes them into C++ fields, or fails with a
 * message that names the object, component and field. A LoadContext carries the value and links to
 * its parent, so names and JSON pointers are put together only when asked for. Object references
 * usually cannot be resolved while the file is still being built, so they are queued with a
 * detached context and run later.
 */
#include "platform/core/fields.h"

#include <cmath>
#include <limits>

#include "platform/core/content.h"
#include "platform/core/load_context.h"

namespace volley {

// Object and component come from the top of the chain, the field name from all its levels.
void LoadContext::Fail(const std::string& expected) const {
  const LoadContext& top = Top();
  std::string where = "object '" + ObjectPath() + "'";
  if (!top.component.empty()) where += ", component '" + std::string(top.component) + "'";
  std::string f = Field();
  if (!f.empty()) where += ", field '" + f + "'";
  doc->Fail(Pointer(), where + ": expected " + expected + ", got " + (value ? JsonShown(*value) : "nothing"));
}

// The child keeps pointers to this context and to v, so it must not outlive either.
LoadContext LoadContext::Child(const Json& v, const std::string& key) const {
  LoadContext c;
  c.doc = doc;
  c.value = &v;
  c.deferred = deferred;
  c.parent_ = this;
  c.key_ = key;
  return c;
}

LoadContext LoadContext::Child(const Json& v, size_t index) const {
  LoadContext c;
  c.doc = doc;
  c.value = &v;
  c.deferred = deferred;
  c.parent_ = this;
  c.index_ = index;
  // A flag is needed because index 0 is a valid position and cannot stand for "no index".
  c.byIndex_ = true;
  return c;
}

// Makes a context without a parent, for work that runs after the loaders' stack is gone. The names
// are worked out now and kept; value still points into the document, which must stay alive.
LoadContext LoadContext::Detached() const {
  const LoadContext& top = Top();
  auto names = std::make_shared<const Names>(Names{Pointer(), ObjectPath(), std::string(top.component), Field()});
  LoadContext c;
  c.doc = doc;
  c.value = value;
  c.deferred = deferred;
  c.findObject = top.findObject;
  c.pointer = names->pointer;
  c.objectPath = names->objectPath;
  c.component = names->component;
  c.field = names->field;
  // Moving the shared pointer leaves the strings where they are, so what was set from them above
  // stays valid, also in copies of c.
  c.names_ = std::move(names);
  return c;
}

const LoadContext& LoadContext::Top() const {
  const LoadContext* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

SceneObject* LoadContext::FindObject(const std::string& path) const {
  const LoadContext& top = Top();
  return top.findObject ? top.findObject(path) : nullptr;
}

// Built from the top down: "/objects/0/components/1", then key "points", then index 2 give
// "/objects/0/components/1/points/2".
std::string LoadContext::Pointer() const {
  if (!parent_) return std::string(pointer);
  std::string p = parent_->Pointer();
  return byIndex_ ? JsonPointerChild(p, index_) : JsonPointerChild(p, std::string(key_));
}

std::string LoadContext::ObjectPath() const {
  const LoadContext& top = Top();
  // A detached context has no object, only the path text saved when it was made.
  return top.object ? ObjectPathOf(top.object) : std::string(top.objectPath);
}

// Key "points", index 2 and key "x" give "points[2].x".
std::string LoadContext::Field() const {
  if (!parent_) return std::string(field);
  std::string f = parent_->Field();
  if (byIndex_) return f + "[" + std::to_string(index_) + "]";
  // The first key below a top without a field name stands alone, so the name does not begin with a
  // dot.
  return f.empty() && !parent_->parent_ ? std::string(key_) : f + "." + std::string(key_);
}

void FailLoad(const LoadContext& c, const std::string& expected) { c.Fail(expected); }

bool LoadingNull(const LoadContext& c) { return c.value->is_null(); }

// Null when the value is not a text.
const std::string* LoadingText(const LoadContext& c) { return c.value->get_ptr<const std::string*>(); }

// Checks type and size before the caller makes room for the elements; 100000 is still accepted.
size_t LoadingListLength(const LoadContext& c) {
  if (!c.value->is_array()) c.Fail("a list");
  if (c.value->size() > 100000) c.Fail("a list of at most 100000 elements");
  return c.value->size();
}

// The index must be below LoadingListLength, as it is not checked here.
void LoadListElement(const LoadContext& c, size_t index, const std::function<void(LoadContext&)>& load) {
  LoadContext e = c.Child((*c.value)[index], index);
  load(e);
}

void LoadMembers(const LoadContext& c, const std::function<bool(const std::string& key, LoadContext&)>& load) {
  if (!c.value->is_object()) c.Fail("an object");
  for (auto it = c.value->begin(); it != c.value->end(); ++it) {
    LoadContext e = c.Child(it.value(), it.key());
    // Fails on the child context, so the error points at the unknown key and not at the object
    // around it.
    if (!load(it.key(), e)) e.Fail("a known field (unknown field '" + it.key() + "')");
  }
}

// The queued function gets a detached copy, because c and its parents are gone by the time it
// runs. Without a queue, resolve runs at once.
void WhenFileIsBuilt(LoadContext& c, std::function<void(LoadContext&)> resolve) {
  if (c.deferred)
    c.deferred->push_back([resolve = std::move(resolve), at = c.Detached()]() mutable { resolve(at); });
  else
    resolve(c);
}

std::string ObjectPathOf(const SceneObject* o) {
  std::string p = o->name;
  // Walks up and puts each name in front: "Menu" becomes "/Menu", then "Canvas/Menu".
  for (const SceneObject* q = o->parent(); q; q = q->parent()) p.insert(0, "/").insert(0, q->name);
  return p;
}

static float FiniteFloat(LoadContext& c) {
  if (!c.value->is_number()) c.Fail("a number");
  double d = c.value->get<double>();
  // Tested as a double: 1e39 is finite there but too large for a float, so it is refused before
  // narrowing.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) c.Fail("a finite number");
  return static_cast<float>(d);
}

void FieldTraits<bool>::Load(bool& out, LoadContext& c) {
  if (!c.value->is_boolean()) c.Fail("true or false");
  out = c.value->get<bool>();
}

void FieldTraits<int>::Load(int& out, LoadContext& c) {
  // A number written as 3.0 is refused too, since JSON parsing keeps it as a floating-point value.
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

void FieldTraits<MethodName>::Load(MethodName& out, LoadContext& c) {
  if (!c.value->is_string()) c.Fail("the name of a public method");
  out = MethodName::Registered(c.value->get<std::string>());
}

void FieldTraits<ComponentTypeName>::Load(ComponentTypeName& out, LoadContext& c) {
  if (!c.value->is_string()) c.Fail("the name of a component type");
  out = ComponentTypeName(c.value->get<std::string>());
}

// Takes n to nMax numbers, so out needs room for nMax. Places the list does not reach keep what
// the caller put there.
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
  // Alpha starts at 1, so [1, 0, 0] gives an opaque red.
  float f[4] = {0, 0, 0, 1};
  LoadFloats(c, f, 3, 4, "a colour [r, g, b] or [r, g, b, a] in 0..1, or \"#RRGGBB\"");
  out = {f[0], f[1], f[2], f[3]};
}

// The ending decides: "units/arrow.json" is a template file, anything else a path in this file. A
// template reference yields the shared template object, not a copy.
SceneObject* ResolveObjectReference(LoadContext& c, const std::string& text) {
  if (text.size() > 5 && text.compare(text.size() - 5, 5, ".json") == 0) {
    try {
      return Content::LoadTemplate(text);
    } catch (const ContentError& e) {
      // Reported again from this context, so the message names the field holding the reference as
      // well as the template's own error.
      c.Fail(std::string("a loadable template (") + e.what() + ")");
    }
  }
  SceneObject* o = c.FindObject(text);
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
  // The queued work writes through this address, so the field must not move before then. A list of
  // references needs its final size before its elements are loaded.
  Ref<SceneObject>* target = &out;
  // The type was checked above, at once; only the search for the object waits.
  if (c.deferred)
    c.deferred->push_back(
        [target, text, at = c.Detached()]() mutable { *target = Ref<SceneObject>(ResolveObjectReference(at, text)); });
  else
    *target = Ref<SceneObject>(ResolveObjectReference(c, text));
}

}  // namespace volley
