// The live scene: objects, instantiation and destruction, the component
// moments and scene loading. A World owns objects; the scene is one world,
// the templates another whose objects never get moments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace volley {

class World {
 public:
  explicit World(bool templates) : templates_(templates) {}
  ~World();
  bool isTemplate() const { return templates_; }
  // An empty object (no moments run here).
  SceneObject* NewObject(const std::string& name, SceneObject* parent = nullptr);
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
  void Remove(const std::vector<SceneObject*>& dead);

 private:
  bool templates_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
};

class Scene {
 public:
  // An empty, active object at the root; kept across loads when asked.
  static SceneObject* CreateObject(const std::string& name);
  // Copies the whole hierarchy (components with their field values,
  // references inside it rewired to the copies) and runs the copies'
  // creation moments before returning.
  static SceneObject* Instantiate(const SceneObject* original, Vector3 position, Quaternion rotation,
                                  Node* parent = nullptr);
  // Keeps the original's local placement under `parent`.
  static SceneObject* Instantiate(const SceneObject* original, Node* parent = nullptr);
  // Deferred to the end of the frame; references test dead at once.
  static void Destroy(SceneObject* obj);
  static void Destroy(Component* comp);
  static void KeepAcrossLoads(SceneObject* obj);

  // The first active object's component, in creation order.
  template <class T>
  static T* FindObjectOfType() {
    for (auto& o : live().objects())
      if (o->Alive() && o->activeInHierarchy())
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  static std::vector<T*> FindObjectsOfType() {
    std::vector<T*> out;
    for (auto& o : live().objects())
      if (o->Alive() && o->activeInHierarchy())
        for (T* t : o->GetComponents<T>()) out.push_back(t);
    return out;
  }
  static SceneObject* Find(const std::string& name);
  static std::vector<SceneObject*> RootObjects();

  // Loads at once: destroys every object not kept, builds the scene file,
  // runs creation moments in execution order, then before-first-frame moments.
  static void Load(int index);
  // Takes effect after the current frame's work.
  static void RequestLoad(int index);
  static bool loadPending();
  static int loadedIndex();
  static int loadCount();

  static World& live();
  static World& templates();
  static void Reset();  // drops everything, for tests and shutdown

  // Frame loop.
  static void RunPendingStarts();
  static void RunPhysicsStepMoments();
  static void RunEveryFrameMoments();
  static void RunAfterAnimationMoments();
  static void FlushDestroyed();
  static void ApplyPendingLoad();

  // Platform side.
  static void ComponentAdded(Component* c);
  static void RefreshComponent(Component* c);
  static void MarkComponentDead(Component* c);
  static const std::vector<Component*>& liveComponents();
  // Runs Create and OnEnabled for the new components of a built hierarchy.
  static void Awaken(const std::vector<SceneObject*>& objects, bool byExecutionOrder);
  static void SetSceneList(const std::vector<std::string>& files);
  // While one exists, new components get no moments (hierarchies being built).
  struct BuildingScope {
    BuildingScope();
    ~BuildingScope();
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;
  };
  // Objects the live scene may hold: some three times the largest legal
  // level (384 units of the largest template, the castle and the pools).
  // Copying past it is refused naming what was copied.
  static constexpr size_t kMaxObjects = 100000;
  // The object and everything below it.
  static size_t HierarchySize(const SceneObject* root);
  // A copy with no moments run, into any world; `made` lists its objects.
  static SceneObject* CopyHierarchy(const SceneObject* src, World& world, SceneObject* parent,
                                    std::vector<SceneObject*>& made);
  // Trigger-entry moments for the components of `obj`.
  static void SendTriggerEnter(SceneObject* obj, Collider& other);
};

}  // namespace volley
