/*
 * Fills the handles from one particle system, which must not be null because the initialisers call
 * through it.
 */
#include "hud/particle_var.h"

namespace volley {

ParticleVar::ParticleVar(ParticleSystem* ps)
    : particleSystem(ps),
      emissionModule(ps->emission()),
      mainModule(ps->main()),
      shapeModule(ps->shape()),
      trailModule(ps->trails()),
      renderer(ps->GetComponent<ParticleSystemRenderer>()) {}

}  // namespace volley
