// One well-known instance per manager type, found in the loaded scene or
// made on demand.
#pragma once

#include "platform/core/component.h"
#include "platform/core/lock.h"

namespace volley {

// The first active object's component that `find` returns, in creation
// order, or else the one `make` builds on a new object named for `type`
// that survives scene loads (singleton.cpp, so this header needs no scene).
Component* FindOrMakeSingleton(const ComponentType& type, Component* (*find)(const SceneObject&), Component* (*make)());

template <class T>
class Singleton : public Component {
 public:
  // Never null: finds the scene's component of type T on an active object,
  // or makes one on a new object that survives scene loads.
  static T* Ins() {
    LockHold hold(lockObj);
    if (!_Instance)
      _Instance = Ref<T>(static_cast<T*>(FindOrMakeSingleton(
          T::StaticType(), [](const SceneObject& o) -> Component* { return o.GetComponent<T>(); },
          []() -> Component* { return new T(); })));
    return _Instance.get();
  }

 private:
  static inline Lock lockObj;
  static inline Ref<T> _Instance;  // NOLINT(bugprone-reserved-identifier): the documented name
};

}  // namespace volley
