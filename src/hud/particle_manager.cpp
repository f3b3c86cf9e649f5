/*
 * Starts one routine before the first frame, which waits for the particle system's duration and
 * then deactivates the whole object.
 */
#include "hud/particle_manager.h"

#include "platform/core/fields.h"
#include "platform/core/routine.h"

namespace volley {

VOLLEY_REGISTER(ParticleManager) {}

void ParticleManager::Validate(FieldErrors& errors) const {
  if (!GetComponent<ParticleSystem>()) errors.Fail("type", "a ParticleSystem on the same object");
}

void ParticleManager::BeforeFirstFrame() { StartRoutine(SwitchOff()); }

Routine ParticleManager::SwitchOff() {
  ParticleSystem* ps = GetComponent<ParticleSystem>();
  // With no particle system there is no duration to wait for, and the object stays on.
  if (!ps) co_return;
  co_await WaitSeconds{ps->main().duration()};
  object()->SetActive(false);
}

}  // namespace volley
