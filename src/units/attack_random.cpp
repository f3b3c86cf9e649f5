/*
 * Writes a random number to AttackVal on each entry to the state, if a living Animal is on the
 * controller's object.
 */
#include "units/attack_random.h"

#include "platform/animation/animation_controller.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/random.h"
#include "units/animal.h"

namespace volley {

VOLLEY_REGISTER_STATE_BEHAVIOUR(AttackRandom) { t.Field("Range", &AttackRandom::Range); }

AttackRandom::AttackRandom() : attackID(AnimationController::StringToHash("AttackVal")) {}

void AttackRandom::OnStateEnter(AnimationController& controller, const AnimationStateInfo&, int) {
  Animal* animal = controller.GetComponent<Animal>();
  if (!animal || animal->isDead) return;
  // The upper bound is left out: a Range of 2 draws 0 or 1.
  controller.SetInteger(attackID, Random::Range(0, Range));
}

}  // namespace volley
