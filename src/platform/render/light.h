// One directional light shining along its node's forward axis, and the
// scene-wide ambient light and sky.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

class Light : public Component {
  VOLLEY_COMPONENT(Light)
 public:
  Color color = Color::White();
  float intensity = 1;

  // The first enabled light, or null.
  static Light* main();
  Vector3 direction() const;  // where the light travels, unit length
};

// Ambient light and the sky gradient; without one the defaults below apply.
class RenderSettings : public Component {
  VOLLEY_COMPONENT(RenderSettings)
 public:
  Color ambientColor{0.55f, 0.58f, 0.65f, 1};
  Color skyTopColor{0.55f, 0.75f, 0.95f, 1};
  Color skyHorizonColor{0.93f, 0.95f, 0.98f, 1};

  // The first enabled settings, or null (the drawer then uses defaults).
  static RenderSettings* current();
};
