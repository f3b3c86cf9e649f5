// Small helpers the effect templates and the camera carry.
#pragma once

#include "platform/core/component.h"
#include "platform/render/particle_system.h"

class Camera;

// Switches its one-shot effect off once the main module's duration has
// passed (the particles' lifetime is not added). Runs once per component:
// an effect switched back on later stays on.
class ParticleManager : public Component {
  VOLLEY_COMPONENT(ParticleManager)
 public:
  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Routine SwitchOff();
};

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

// Makes the camera on its object render a depth texture too.
class DepthTexture : public Component {
  VOLLEY_COMPONENT(DepthTexture)
 public:
  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<Camera> cam_;
};
