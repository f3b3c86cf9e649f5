// One well-known instance per manager type, found in the loaded scene or
// made on demand.
#pragma once

#include <mutex>

#include "platform/core/component.h"
#include "platform/core/scene.h"

namespace volley {

template <class T>
class Singleton : public Component {
 public:
  // Never null: finds the scene's component of type T on an active object,
  // or makes one on a new object that survives scene loads.
  static T* Ins() {
    std::lock_guard<std::mutex> hold(lockObj);
    if (!_Instance) _Instance = Ref<T>(Scene::FindObjectOfType<T>());
    if (!_Instance) {
      SceneObject* o = Scene::CreateObject(Component::TypeName(T::StaticType()));
      _Instance = Ref<T>(o->template AddComponent<T>());
      Scene::KeepAcrossLoads(o);
    }
    return _Instance.get();
  }

 private:
  static inline std::mutex lockObj;
  static inline Ref<T> _Instance;  // NOLINT(bugprone-reserved-identifier): the documented name
};

}  // namespace volley
