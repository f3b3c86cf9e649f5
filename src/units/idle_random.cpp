/*
 * Sets the Idle parameter to a random variant on each entry. A dead animal is skipped, so the -1
 * written by its death stays.
 */
#include "units/idle_random.h"

#include "platform/animation/animation_controller.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/random.h"
#include "units/animal.h"

namespace volley {

VOLLEY_REGISTER_STATE_BEHAVIOUR(IdleRandom) { t.Field("Range", &IdleRandom::Range); }

IdleRandom::IdleRandom() : idleId(AnimationController::StringToHash("Idle")) {}

void IdleRandom::OnStateEnter(AnimationController& controller, const AnimationStateInfo&, int) {
  Animal* animal = controller.GetComponent<Animal>();
  if (!animal || animal->isDead) return;
  // With a Range of 3 this draws 0, 1 or 2.
  controller.SetInteger(idleId, Random::Range(0, Range));
}

}  // namespace volley
