// Draws its object's particle system as camera-facing quads.
#pragma once

#include "platform/render/renderer.h"

namespace volley {

class ParticleSystemRenderer : public Renderer {
  VOLLEY_COMPONENT(ParticleSystemRenderer)
 public:
  Bounds bounds() const override;
};

}  // namespace volley
