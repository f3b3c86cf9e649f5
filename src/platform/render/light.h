// One directional light shining along its node's forward axis, and the
// scene-wide ambient light and sky.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Light : public Component {
  VOLLEY_COMPONENT(Light)
 public:
  Color color = Color::White();
  float intensity = 1;

  // The first enabled light, or null.
  static Light* main();
  Vector3 direction() const;  // where the light travels, unit length
};

// Ambient light, the sky gradient, the sun's shadow and the haze toward the
// horizon; without one the defaults below apply.
class RenderSettings : public Component {
  VOLLEY_COMPONENT(RenderSettings)
 public:
  // Hemisphere fill: faces turned up get the first, faces turned down the second.
  Color ambientColor{0.55f, 0.58f, 0.65f, 1};
  Color groundAmbientColor{0.42f, 0.40f, 0.36f, 1};
  Color skyTopColor{0.55f, 0.75f, 0.95f, 1};
  Color skyHorizonColor{0.93f, 0.95f, 0.98f, 1};
  // A light edge on faces turned away from the eye, so bodies part from the ground.
  float rimStrength = 0.25f;
  // The world box the sun's shadow map covers; a zero size draws no shadows.
  Vector3 shadowCenter{0, 0, 20};
  Vector3 shadowSize{90, 30, 120};
  int shadowMapSize = 2048;
  // Distances from the eye over which colours fade into the horizon colour.
  float hazeStart = 120;
  float hazeEnd = 300;

  // The first enabled settings, or null (the drawer then uses defaults).
  static RenderSettings* current();
};

}  // namespace volley
