/*
 * Makes the copies that fill a pool at the start and extend it when it runs empty.
 */
#include "flow/pool_manager.h"

#include "platform/core/scene.h"

namespace volley {

SceneObject* InstantiatePoolCopy(const SceneObject* original) { return Scene::Instantiate(original); }

}  // namespace volley
