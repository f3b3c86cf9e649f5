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
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/component_type.h"
#include "platform/core/component_type_name.h"
#include "platform/core/field_traits.h"
#include "platform/core/math.h"

namespace volley {

struct LoadContext;  // in load_context.h, beside the JSON it reads

// What the templates below ask of the value being read.
[[noreturn]] void FailLoad(const LoadContext& c, const std::string& expected);
bool LoadingNull(const LoadContext& c);
// The value's text, or null when it is not a text.
const std::string* LoadingText(const LoadContext& c);
// The length of a list of at most 100000 elements; any other value fails.
size_t LoadingListLength(const LoadContext& c);
void LoadListElement(const LoadContext& c, size_t index, const std::function<void(LoadContext&)>& load);
// Each member of an object through `load`, which answers false for a key
// it does not know; any other value fails.
void LoadMembers(const LoadContext& c, const std::function<bool(const std::string& key, LoadContext&)>& load);
// Runs `resolve` once the whole file is built (at once when nothing waits),
// with a context that still names this value.
void WhenFileIsBuilt(LoadContext& c, std::function<void(LoadContext&)> resolve);

// "Archer/Hips": the names from the root of the object's hierarchy down.
std::string ObjectPathOf(const SceneObject* o);

// FieldTraits<M> (declared in field_traits.h) loads a field of type M; a
// type with no specialisation has no loader and fails to compile.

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

// A public method's name; bound when a component type registers it, else
// kept as text for the error the loader that reads it reports.
template <>
struct FieldTraits<MethodName> {
  static constexpr const char* kName = "method";
  static void Load(MethodName& out, LoadContext& c);
  static void Remap(MethodName&, const RemapTable&) {}
};

template <>
struct FieldTraits<ComponentTypeName> {
  static constexpr const char* kName = "component type";
  static void Load(ComponentTypeName& out, LoadContext& c);
  static void Remap(ComponentTypeName&, const RemapTable&) {}
};

// Enumerations load from their member names; the type lists them with
// `static const std::vector<std::pair<const char*, E>>& EnumNames(E*)`.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr const char* kName = "name";
  static void Load(E& out, LoadContext& c) {
    if (const std::string* text = LoadingText(c)) {
      for (auto& [n, v] : EnumNames(static_cast<E*>(nullptr)))
        if (*text == n) {
          out = v;
          return;
        }
    }
    std::string names;
    for (auto& [n, v] : EnumNames(static_cast<E*>(nullptr))) names += std::string(names.empty() ? "" : ", ") + n;
    FailLoad(c, "one of " + names);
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
    if (LoadingNull(c)) {
      out.reset();
      return;
    }
    const std::string* path = LoadingText(c);
    if (!path) FailLoad(c, "a path to an object that has the component");
    Ref<T>* target = &out;
    WhenFileIsBuilt(c, [target, text = *path](LoadContext& at) {
      SceneObject* o = ResolveObjectReference(at, text);
      T* comp = o ? o->GetComponent<T>() : nullptr;
      if (!comp) FailLoad(at, "an object with the component this field needs at '" + text + "'");
      *target = Ref<T>(comp);
    });
  }
  static void Remap(Ref<T>& r, const RemapTable& t) {
    if (r.raw()) r = Ref<T>(t.Find(r.raw()));
  }
};

template <class X>
struct FieldTraits<std::vector<X>> {
  static constexpr const char* kName = "list";
  static void Load(std::vector<X>& out, LoadContext& c) {
    size_t n = LoadingListLength(c);
    out.clear();
    out.resize(n);
    for (size_t i = 0; i < n; i++) LoadListElement(c, i, [&](LoadContext& e) { FieldTraits<X>::Load(out[i], e); });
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
    LoadMembers(c, [&](const std::string& key, LoadContext& e) {
      const typename RecordBuilder<R>::Sub* sub = nullptr;
      for (auto& s : Builder().subs)
        if (s.name == key) sub = &s;
      if (sub) sub->load(out, e);
      return sub != nullptr;
    });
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
    type_.methods.push_back({MethodName::Register(name), static_cast<void (Component::*)()>(method)});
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
    t->clone = [](const Component& c) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(c));
    };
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
