// Designer fields: how content files set a component's public fields by
// name and type, and how a copied hierarchy rewires its references.
//
//   VOLLEY_REGISTER(Player) {
//     t.Field("speed", &Player::speed);
//     t.Method("LaunchArrow", &Player::LaunchArrow);
//   }
//
// A field type M loads through FieldTraits<M>; asset modules add their own
// specialisations (materials, controllers, ...).
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/json.h"
#include "platform/core/math.h"

namespace volley {

// Where a value is being read: enough to name it in an error. Nearly every
// value loads fine, so the names are only viewed here and composed when an
// error is reported; what they view must outlive the context.
struct LoadContext {
  const JsonDoc* doc = nullptr;
  const Json* value = nullptr;
  std::string_view pointer;  // JSON pointer of `value`
  // "Archer/Hips": `object`'s path when it is set, else `objectPath`.
  const SceneObject* object = nullptr;
  std::string_view objectPath;
  std::string_view component;
  std::string_view field;
  // Object references resolve once the whole file is built.
  std::function<SceneObject*(const std::string& path)> findObject;
  std::vector<std::function<void()>>* deferred = nullptr;

  [[noreturn]] void Fail(const std::string& expected) const;
  // A context for an element of the current value. It points at this one,
  // which must outlive it; the first level below a context without a field
  // is named by its key alone.
  LoadContext Child(const Json& v, const std::string& key) const;
  LoadContext Child(const Json& v, std::string&& key) const = delete;  // the key would be gone before an error
  LoadContext Child(const Json& v, size_t index) const;
  // A copy that names the same place on its own, for work done after the
  // contexts it was made from are gone.
  LoadContext Detached() const;

  SceneObject* FindObject(const std::string& path) const;
  std::string Pointer() const;
  std::string ObjectPath() const;
  std::string Field() const;

 private:
  const LoadContext& Top() const;

  const LoadContext* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = 0;
  bool byIndex_ = false;
  struct Names {
    std::string pointer, objectPath, component, field;
  };
  std::shared_ptr<const Names> names_;  // what a detached context's views show
};

// "Archer/Hips": the names from the root of the object's hierarchy down.
std::string ObjectPathOf(const SceneObject* o);

template <class M, class Enable = void>
struct FieldTraits;  // no loader for this field type

template <>
struct FieldTraits<bool> {
  static constexpr const char* kName = "bool";
  static void Load(bool& out, LoadContext& c);
  static void Remap(bool&, const RemapTable&) {}
};
template <>
struct FieldTraits<int> {
  static constexpr const char* kName = "int";
  static void Load(int& out, LoadContext& c);
  static void Remap(int&, const RemapTable&) {}
};
template <>
struct FieldTraits<float> {
  static constexpr const char* kName = "float";
  static void Load(float& out, LoadContext& c);
  static void Remap(float&, const RemapTable&) {}
};
template <>
struct FieldTraits<std::string> {
  static constexpr const char* kName = "text";
  static void Load(std::string& out, LoadContext& c);
  static void Remap(std::string&, const RemapTable&) {}
};
template <>
struct FieldTraits<Vector2> {
  static constexpr const char* kName = "vector2";
  static void Load(Vector2& out, LoadContext& c);
  static void Remap(Vector2&, const RemapTable&) {}
};
template <>
struct FieldTraits<Vector3> {
  static constexpr const char* kName = "vector";
  static void Load(Vector3& out, LoadContext& c);
  static void Remap(Vector3&, const RemapTable&) {}
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldTraits<Quaternion> {
  static constexpr const char* kName = "rotation";
  static void Load(Quaternion& out, LoadContext& c);
  static void Remap(Quaternion&, const RemapTable&) {}
};
// [r, g, b], [r, g, b, a] in 0..1, or an HTML colour text.
template <>
struct FieldTraits<Color> {
  static constexpr const char* kName = "colour";
  static void Load(Color& out, LoadContext& c);
  static void Remap(Color&, const RemapTable&) {}
};

// Enumerations load from their member names; the type lists them with
// `static const std::vector<std::pair<const char*, E>>& EnumNames(E*)`.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr const char* kName = "name";
  static void Load(E& out, LoadContext& c) {
    if (c.value->is_string()) {
      for (auto& [n, v] : EnumNames(static_cast<E*>(nullptr)))
        if (*c.value == n) {
          out = v;
          return;
        }
    }
    std::string names;
    for (auto& [n, v] : EnumNames(static_cast<E*>(nullptr))) names += std::string(names.empty() ? "" : ", ") + n;
    c.Fail("one of " + names);
  }
  static void Remap(E&, const RemapTable&) {}
};

// A scene object, by its path in the same file ("Canvas/PanelMenu"), or a
// template by its file ("units/arrow.json").
SceneObject* ResolveObjectReference(LoadContext& c, const std::string& text);

template <>
struct FieldTraits<Ref<SceneObject>> {
  static constexpr const char* kName = "object";
  static void Load(Ref<SceneObject>& out, LoadContext& c);
  static void Remap(Ref<SceneObject>& r, const RemapTable& t) {
    if (r.raw()) r = Ref<SceneObject>(t.Find(r.raw()));
  }
};

// A component found on the referenced object.
template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr const char* kName = "component";
  static void Load(Ref<T>& out, LoadContext& c) {
    if (c.value->is_null()) {
      out.reset();
      return;
    }
    if (!c.value->is_string()) c.Fail("a path to an object that has the component");
    std::string text = c.value->get<std::string>();
    Ref<T>* target = &out;
    auto resolve = [target, text](LoadContext& at) {
      SceneObject* o = ResolveObjectReference(at, text);
      T* comp = o ? o->GetComponent<T>() : nullptr;
      if (!comp) at.Fail("an object with the component this field needs at '" + text + "'");
      *target = Ref<T>(comp);
    };
    if (c.deferred)
      c.deferred->push_back([resolve, at = c.Detached()]() mutable { resolve(at); });
    else
      resolve(c);
  }
  static void Remap(Ref<T>& r, const RemapTable& t) {
    if (r.raw()) r = Ref<T>(t.Find(r.raw()));
  }
};

template <class X>
struct FieldTraits<std::vector<X>> {
  static constexpr const char* kName = "list";
  static void Load(std::vector<X>& out, LoadContext& c) {
    if (!c.value->is_array()) c.Fail("a list");
    if (c.value->size() > 100000) c.Fail("a list of at most 100000 elements");
    out.clear();
    out.resize(c.value->size());
    for (size_t i = 0; i < c.value->size(); i++) {
      LoadContext e = c.Child((*c.value)[i], i);
      FieldTraits<X>::Load(out[i], e);
    }
  }
  static void Remap(std::vector<X>& v, const RemapTable& t) {
    for (auto& x : v) FieldTraits<X>::Remap(x, t);
  }
};

// Plain records with `static void Describe(RecordBuilder<R>&)` load from objects.
template <class R>
class RecordBuilder {
 public:
  struct Sub {
    std::string name;
    std::function<void(R&, LoadContext&)> load;
    std::function<void(R&, const RemapTable&)> remap;
  };
  template <class C, class M>
  RecordBuilder& Field(const std::string& n, M C::*member) {
    subs.push_back({n, [member](R& r, LoadContext& c) { FieldTraits<M>::Load(r.*member, c); },
                    [member](R& r, const RemapTable& t) { FieldTraits<M>::Remap(r.*member, t); }});
    return *this;
  }
  std::vector<Sub> subs;
};

template <class R>
concept DescribedRecord = requires(RecordBuilder<R>& b) {
  R::Describe(b);
};

template <DescribedRecord R>
struct FieldTraits<R> {
  static constexpr const char* kName = "record";
  static const RecordBuilder<R>& Builder() {
    static RecordBuilder<R> b = [] {
      RecordBuilder<R> x;
      R::Describe(x);
      return x;
    }();
    return b;
  }
  static void Load(R& out, LoadContext& c) {
    if (!c.value->is_object()) c.Fail("an object");
    for (auto it = c.value->begin(); it != c.value->end(); ++it) {
      const typename RecordBuilder<R>::Sub* sub = nullptr;
      for (auto& s : Builder().subs)
        if (s.name == it.key()) sub = &s;
      if (!sub) c.Child(it.value(), it.key()).Fail("a known field (unknown field '" + it.key() + "')");
      LoadContext e = c.Child(it.value(), it.key());
      sub->load(out, e);
    }
  }
  static void Remap(R& r, const RemapTable& t) {
    for (auto& s : Builder().subs) s.remap(r, t);
  }
};

template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& t) : type_(t) {}
  template <class C, class M>
  ComponentTypeBuilder& Field(const std::string& name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "field of another class");
    FieldInfo f;
    f.name = name;
    f.typeName = FieldTraits<M>::kName;
    f.load = [member](Component& comp, LoadContext& c) { FieldTraits<M>::Load(static_cast<T&>(comp).*member, c); };
    f.remap = [member](Component& comp, const RemapTable& t) {
      FieldTraits<M>::Remap(static_cast<T&>(comp).*member, t);
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }
  template <class C>
  ComponentTypeBuilder& Method(const std::string& name, void (C::*method)()) {
    static_assert(std::is_base_of_v<C, T>, "method of another class");
    type_.methods[name] = [method](Component& comp) { (static_cast<T&>(comp).*method)(); };
    return *this;
  }
  ComponentTypeBuilder& ExecutionOrder(int order) {
    type_.executionOrder = order;
    return *this;
  }

 private:
  ComponentType& type_;
};

template <class T>
ComponentType* RegisterComponentType(const char* name, void (*describe)(ComponentTypeBuilder<T>&)) {
  ComponentType* t = ComponentRegistry::Get().Add(name);
  if (!t->make) {
    t->make = [] { return std::make_unique<T>(); };
    t->hasPhysicsStep = !std::is_same_v<decltype(&T::PhysicsStep), void (Component::*)()>;
    t->hasEveryFrame = !std::is_same_v<decltype(&T::EveryFrame), void (Component::*)()>;
    t->hasAfterAnimation = !std::is_same_v<decltype(&T::AfterAnimation), void (Component::*)()>;
    t->hearsTriggers = !std::is_same_v<decltype(&T::TriggerEnter), void (Component::*)(Collider&)>;
    ComponentTypeBuilder<T> b(*t);
    describe(b);
  }
  return t;
}

// Defines the registry entry of a component type; the block describes its
// fields and methods through `t`.
#define VOLLEY_REGISTER(T)                                                            \
  static void VolleyDescribe_##T(ComponentTypeBuilder<T>& t);                         \
  const ComponentType& T::StaticType() {                                              \
    static ComponentType* type = RegisterComponentType<T>(#T, &VolleyDescribe_##T);   \
    return *type;                                                                     \
  }                                                                                   \
  [[maybe_unused]] static const bool kVolleyRegistered_##T = (T::StaticType(), true); \
  static void VolleyDescribe_##T([[maybe_unused]] ComponentTypeBuilder<T>& t)

}  // namespace volley
