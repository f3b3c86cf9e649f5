/*
 * Turns a fallen rider into a foot soldier by calling UnMount on the controller's Enemy, if it has
 * one.
 */
#include "units/get_up.h"

#include "platform/animation/animation_controller.h"
#include "platform/animation/state_behaviour_type.h"
#include "units/enemy.h"

namespace volley {

VOLLEY_REGISTER_STATE_BEHAVIOUR(GetUp) {}

void GetUp::OnStateExit(AnimationController& controller, const AnimationStateInfo&, int) {
  if (Enemy* e = controller.GetComponent<Enemy>()) e->UnMount();
}

}  // namespace volley
