/*
 * Walks the live scene for a manager and builds one only when the walk finds none; a component on
 * a dead or inactive object counts as absent.
 */
#include "flow/singleton.h"

#include "platform/core/scene.h"

namespace volley {

Component* FindOrMakeSingleton(const ComponentType& type, Component* (*find)(const SceneObject&),
                               Component* (*make)()) {
  for (auto& o : Scene::live().objects())
    if (o->Alive() && o->activeInHierarchy())
      if (Component* c = find(*o)) return c;
  SceneObject* o = Scene::CreateObject(Component::TypeName(type));
  Component* made = o->AddComponent(make());
  Scene::KeepAcrossLoads(o);
  return made;
}

}  // namespace volley
