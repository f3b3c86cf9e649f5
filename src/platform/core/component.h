// The component base and its moments. Every game header includes this, so
// it names the registry (component_type.h) and routines (routine.h) without
// including them: the smart pointers and callables those need would double
// what every game source reads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/method_name.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace volley {

class Collider;
class ComponentType;
class Routine;
class RoutineHandle;
struct ComponentRoutines;

// Collected by Validate(): each names the field and what it expected.
struct FieldErrors {
  std::vector<std::pair<std::string, std::string>> errors;
  void Fail(const std::string& field, const std::string& expected) { errors.push_back({field, expected}); }
};

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& o);
  // Components are copied only as whole new objects (Scene::Instantiate).
  Component& operator=(const Component&) = delete;
  ~Component() override;

  SceneObject* object() const { return object_; }
  Node* node() const { return object_->node(); }
  const std::string& name() const { return object_->name; }
  const std::string& tag() const { return object_->tag; }
  bool CompareTag(const std::string& t) const { return object_->tag == t; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const {
    return object_->GetComponent<T>();
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return object_->GetComponentInChildren<T>(includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    return object_->GetComponentsInChildren<T>(includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    return object_->GetComponentInParent<T>();
  }

  // The moments, in the order the frame loop calls them.
  virtual void Create() {}
  virtual void BeforeFirstFrame() {}
  virtual void PhysicsStep() {}
  virtual void TriggerEnter(Collider& /*other*/) {}
  virtual void EveryFrame() {}
  virtual void AfterAnimation() {}
  // When the component starts or stops being active and enabled.
  virtual void OnEnabled() {}
  virtual void OnDisabled() {}
  // Once, when destruction actually happens at the end of the frame.
  virtual void OnDestroyed() {}
  // After content loading set the designer fields.
  virtual void Validate(FieldErrors& /*errors*/) const {}

  // Runs the routine's first step at once; the routine then belongs to this
  // component. Callers include routine.h.
  RoutineHandle StartRoutine(Routine r);
  void StopRoutine(const RoutineHandle& h);
  void StopAllRoutines();
  size_t runningRoutines() const;

  // Calls a registered public method; false when this type has none of that name.
  bool CallMethod(const MethodName& method);

  // Also how a copy is made: type().clone.
  virtual const ComponentType& type() const = 0;
  // The name a type registered with, for code that does not include component_type.h.
  static const std::string& TypeName(const ComponentType& t);

 private:
  friend class SceneObject;
  friend class Scene;
  friend class World;
  friend class Content;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool activeEnabled_ = false;             // what OnEnabled/OnDisabled last said
  bool queued_ = false;                    // in the scene's moment lists
  unsigned long long seq_ = 0;             // creation order, for a stable moment order
  ComponentRoutines* routines_ = nullptr;  // made by the first StartRoutine
};

// Declares the type's registry hooks; put it first in the class body.
#define VOLLEY_COMPONENT(T)                                           \
 public:                                                              \
  static const ComponentType& StaticType();                           \
  const ComponentType& type() const override { return StaticType(); } \
                                                                      \
 private:

template <class T>
T* SceneObject::GetComponent() const {
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && c->Alive()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && c->Alive()) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (Node* c : node_.children())
    if (auto* t = c->object()->template GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren<T>(out, includeInactive);
  return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent())
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
void SceneObject::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !isTemplate()) return;
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && c->Alive()) out.push_back(t);
  for (Node* c : node_.children()) c->object()->template CollectInChildren<T>(out, includeInactive);
}

}  // namespace volley
