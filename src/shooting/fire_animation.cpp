/*
 * Hands out the next arrow when the controller leaves this state, provided that a Player sits on
 * the same object.
 */
#include "shooting/fire_animation.h"

#include "platform/animation/animation_controller.h"
#include "platform/animation/state_behaviour_type.h"
#include "shooting/player.h"

namespace volley {

VOLLEY_REGISTER_STATE_BEHAVIOUR(FireAnimation) {}

void FireAnimation::OnStateExit(AnimationController& controller, const AnimationStateInfo&, int) {
  if (Player* p = controller.GetComponent<Player>()) p->SpawnArrow();
}

}  // namespace volley
