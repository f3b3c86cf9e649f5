#pragma once

#include "platform/render/particle_system.h"

namespace volley {

class ParticleSystemRenderer;

// A particle system with handles to its modules and its renderer.
struct ParticleVar {
  ParticleSystem* particleSystem = nullptr;
  EmissionModule emissionModule;
  MainModule mainModule;
  ShapeModule shapeModule;
  TrailModule trailModule;
  ParticleSystemRenderer* renderer = nullptr;

  explicit ParticleVar(ParticleSystem* ps);
};

}  // namespace volley
