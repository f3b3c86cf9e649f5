// A scene object: a name, a tag, an active flag, a node and its components.
#pragma once

#include <string>
#include <vector>

#include "platform/core/node.h"
#include "platform/core/object.h"

namespace volley {

class Component;
class World;

class SceneObject : public Object {
 public:
  explicit SceneObject(std::string objectName = "Object");
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;  // kIgnoreRaycastLayer is skipped by ray queries

  Node* node() { return &node_; }
  const Node* node() const { return &node_; }
  World* world() const { return world_; }
  // Templates are prototypes: their components get no moments.
  bool isTemplate() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  SceneObject* parent() const;
  bool CompareTag(const std::string& t) const { return tag == t; }
  // The root of the hierarchy this object was built or copied with: objects
  // attached later from elsewhere (an arrow put in a hand) have another.
  SceneObject* instanceRoot() const { return instanceRoot_ ? instanceRoot_ : const_cast<SceneObject*>(this); }

  // The component's creation moment runs inside this call when the object
  // is active in a live scene.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(static_cast<Component*>(new T())));
  }
  // Takes ownership of `owned`, a component on no object yet.
  Component* AddComponent(Component* owned);

  // Defined after Component, in component.h.
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Depth first, this object first; inactive objects are skipped unless asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<Component*>& components() const { return components_; }
  // Whether a component here overrides TriggerEnter (physics asks for
  // every trigger pair, every step).
  bool hearsTriggers() const { return hearing_ > 0; }
  // Bumped whenever any object's answer may have changed, so physics can
  // keep the answers of its own objects.
  static unsigned long long hearingChanges() { return hearingChanges_; }

  // Every object of this hierarchy, depth first, this one first.
  void CollectHierarchy(std::vector<SceneObject*>& out, bool includeInactive = true);

 private:
  friend class Node;
  friend class World;
  friend class Scene;
  friend class Content;
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;
  void HierarchyChanged();
  void RefreshActive(bool parentActive);
  void MarkDestroyed();
  // Links without any moments; for building hierarchies.
  void AttachChildRaw(SceneObject* child);
  void DetachRaw();

  Node node_;
  World* world_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool keepAcrossLoads_ = false;
  SceneObject* instanceRoot_ = nullptr;
  std::vector<Component*> components_;  // owned; deleted with the object
  int hearing_ = 0;                     // components whose type hears triggers
  static inline unsigned long long hearingChanges_ = 0;
};

constexpr int kIgnoreRaycastLayer = 2;

}  // namespace volley
