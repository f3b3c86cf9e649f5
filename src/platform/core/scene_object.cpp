/*
 * Keeps each object's effective active state and its component list in step with the node tree.
 * Activity and destruction both spread recursively from parent to children; on templates, activity
 * changes and added components are not reported to Scene. Destruction has two stages: marking
 * leaves the memory in place, and the destructor later frees the components.
 */
#include "platform/core/scene_object.h"

#include "platform/core/component.h"
#include "platform/core/component_type.h"
#include "platform/core/scene.h"

namespace volley {

SceneObject::SceneObject(std::string objectName) : name(std::move(objectName)), node_(this) {}

SceneObject::~SceneObject() {
  MarkDead();
  for (Component* c : components_) delete c;
}

bool SceneObject::isTemplate() const { return world_ && world_->isTemplate(); }

SceneObject* SceneObject::parent() const { return node_.parent() ? node_.parent()->object() : nullptr; }

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  HierarchyChanged();
}

void SceneObject::HierarchyChanged() {
  SceneObject* p = parent();
  RefreshActive(p ? p->activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  bool now = activeSelf_ && parentActive;
  bool changed = now != activeInHierarchy_;
  activeInHierarchy_ = now;
  if (changed && world_ && !world_->isTemplate()) {
    for (Component* c : components_) Scene::RefreshComponent(c);
  }
  // Children are visited even when this object's own state held, and each combines `now` with its
  // own flag: a child switched off itself stays inactive under an active parent.
  for (Node* child : node_.children()) child->object()->RefreshActive(now);
}

Component* SceneObject::AddComponent(Component* raw) {
  raw->object_ = this;
  if (raw->type().hearsTriggers) {
    hearing_++;
    hearingChanges_++;
  }
  components_.push_back(raw);
  // Comes last because a creation moment may run inside this call and needs the owner, counters
  // and list entry in place.
  if (world_ && !world_->isTemplate()) Scene::ComponentAdded(raw);
  return raw;
}

void SceneObject::CollectHierarchy(std::vector<SceneObject*>& out, bool includeInactive) {
  if (!includeInactive && !activeInHierarchy_) return;
  out.push_back(this);
  for (Node* c : node_.children()) c->object()->CollectHierarchy(out, includeInactive);
}

void SceneObject::MarkDestroyed() {
  MarkDead();
  for (Component* c : components_) {
    c->StopAllRoutines();
    Scene::MarkComponentDead(c);
  }
  for (Node* child : node_.children()) child->object()->MarkDestroyed();
}

void SceneObject::AttachChildRaw(SceneObject* child) {
  child->node_.parent_ = &node_;
  node_.children_.push_back(&child->node_);
  child->node_.MarkDirty();
}

void SceneObject::DetachRaw() { node_.DetachFromParent(); }

}  // namespace volley
