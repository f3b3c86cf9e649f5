/*
 * Holds a routine that turns a particle effect's object off after a timed wait, a constructor that
 * collects a particle system's modules, and a component that turns on its camera's depth texture.
 */
#include "hud/particle_helpers.h"

#include "platform/core/fields.h"
#include "platform/render/camera.h"

VOLLEY_REGISTER(ParticleManager) {}
VOLLEY_REGISTER(DepthTexture) {}

void ParticleManager::Validate(FieldErrors& errors) const {
  if (!GetComponent<ParticleSystem>()) errors.Fail("type", "a ParticleSystem on the same object");
}

void ParticleManager::BeforeFirstFrame() { StartRoutine(SwitchOff()); }

Routine ParticleManager::SwitchOff() {
  ParticleSystem* ps = GetComponent<ParticleSystem>();
  if (!ps) co_return;
  // The duration is read once, when the wait begins; a change made during the wait does not move
  // the switch-off.
  co_await WaitSeconds{ps->main().duration()};
  object()->SetActive(false);
}

// The initialisers call through ps at once, so it must not be null.
ParticleVar::ParticleVar(ParticleSystem* ps)
    : particleSystem(ps),
      emissionModule(ps->emission()),
      mainModule(ps->main()),
      shapeModule(ps->shape()),
      trailModule(ps->trails()),
      renderer(ps->GetComponent<ParticleSystemRenderer>()) {}

void DepthTexture::Validate(FieldErrors& errors) const {
  if (!GetComponent<Camera>()) errors.Fail("type", "a Camera on the same object");
}

void DepthTexture::BeforeFirstFrame() {
  cam_ = Ref<Camera>(GetComponent<Camera>());
  if (cam_) cam_->depthTextureMode = DepthTextureMode::Depth;
}
