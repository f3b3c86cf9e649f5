/*
 * Finds the light and the settings in force by walking the scene's objects on each call, so
 * nothing is cached and switching a component on or off takes effect at the next call. The
 * registrations then bind field names to members.
 */
#include "platform/render/light.h"

#include "platform/core/fields.h"
#include "platform/core/scene.h"

namespace volley {

Light* Light::main() {
  for (Light* l : Scene::FindObjectsOfType<Light>())
    if (l->enabled()) return l;
  return nullptr;
}

Vector3 Light::direction() const { return node()->forward().Normalized(); }

// With two enabled settings the first one found supplies all the values; they are not blended.
RenderSettings* RenderSettings::current() {
  for (RenderSettings* s : Scene::FindObjectsOfType<RenderSettings>())
    if (s->enabled()) return s;
  return nullptr;
}

VOLLEY_REGISTER(Light) {
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
}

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
