/*
 * Gathers a particle system's module handles and its sibling renderer; ps must not be null, as the
 * constructor calls through it.
 */
#include "hud/particle_var.h"

#include "platform/render/particle_system_renderer.h"

namespace volley {

ParticleVar::ParticleVar(ParticleSystem* ps)
    : particleSystem(ps),
      emissionModule(ps->emission()),
      mainModule(ps->main()),
      shapeModule(ps->shape()),
      trailModule(ps->trails()),
      renderer(ps->GetComponent<ParticleSystemRenderer>()) {}

}  // namespace volley
