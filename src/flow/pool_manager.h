// Deactivated copies of a template, handed out and taken back, so a shot
// costs an activation instead of an instantiation.
#pragma once

#include <deque>

#include "platform/core/component.h"

namespace volley {

// A new copy of `original` in the scene (pool_manager.cpp, so this header
// needs no scene).
SceneObject* InstantiatePoolCopy(const SceneObject* original);

template <class T>
class PoolManager : public Component {
 public:
  Ref<T> objectPrefab;

  void StartPool(int poolSize) {
    for (int i = 0; i < poolSize; i++) {
      T* copy = Instantiate();
      objects.push_back(Ref<T>(copy));
      copy->object()->SetActive(false);
    }
  }

  // Never refuses: an empty queue makes a new copy.
  T* Get(Vector3 pos) {
    if (objects.size() < 1) return CreateNewObject(pos);
    T* o = objects.front().get();
    objects.pop_front();
    o->object()->SetActive(true);
    o->node()->SetPosition(pos);
    return o;
  }

  void ReturnPool(T* o) {
    objects.push_back(Ref<T>(o));
    o->object()->SetActive(false);
  }

  size_t idleCount() const { return objects.size(); }
  T* idleAt(size_t i) const { return objects[i].get(); }

 private:
  T* CreateNewObject(Vector3 pos) {
    T* copy = Instantiate();
    copy->node()->SetPosition(pos);
    return copy;
  }
  T* Instantiate() {
    SceneObject* made = InstantiatePoolCopy(objectPrefab->object());
    return made->template GetComponent<T>();
  }

  std::deque<Ref<T>> objects;
};

}  // namespace volley
