// On the soldier controller's get-up states: leaving one hands a fallen
// rider back to its own legs.
#pragma once

#include "platform/animation/state_behaviour.h"

namespace volley {

class GetUp : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(GetUp)

 public:
  void OnStateExit(AnimationController& controller, const AnimationStateInfo& state, int layer) override;
};

}  // namespace volley
