/*
 * Finds the light and the settings in force by scanning the live scene afresh on each call,
 * caching nothing, and registers both components' fields by name.
 */
#include "platform/render/light.h"

#include "platform/core/fields.h"
#include "platform/core/scene.h"

namespace volley {

namespace {
// The first enabled T of the live scene, found without building a list:
// the drawer asks every frame.
template <class T>
T* FirstEnabled() {
  // Scan order settles duplicates: with two enabled lights, the one on the earlier object wins, or
  // the earlier component if they share an object. The cast also accepts classes derived from T.
  for (auto& o : Scene::live().objects())
    if (o->Alive() && o->activeInHierarchy())
      for (Component* c : o->components())
        if (auto* t = dynamic_cast<T*>(c); t && c->Alive() && t->enabled()) return t;
  return nullptr;
}
}  // namespace

Light* Light::main() { return FirstEnabled<Light>(); }

Vector3 Light::direction() const { return node()->forward().Normalized(); }

RenderSettings* RenderSettings::current() { return FirstEnabled<RenderSettings>(); }

VOLLEY_REGISTER(Light) {
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
}

// Each quoted name is independent of its member pointer, so renaming a member leaves the
// registered name unchanged.
VOLLEY_REGISTER(RenderSettings) {
  t.Field("ambientColor", &RenderSettings::ambientColor);
  t.Field("groundAmbientColor", &RenderSettings::groundAmbientColor);
  t.Field("skyTopColor", &RenderSettings::skyTopColor);
  t.Field("skyHorizonColor", &RenderSettings::skyHorizonColor);
  t.Field("rimStrength", &RenderSettings::rimStrength);
  t.Field("shadowCenter", &RenderSettings::shadowCenter);
  t.Field("shadowSize", &RenderSettings::shadowSize);
  t.Field("shadowMapSize", &RenderSettings::shadowMapSize);
  t.Field("hazeStart", &RenderSettings::hazeStart);
  t.Field("hazeEnd", &RenderSettings::hazeEnd);
}

}  // namespace volley
