// On the archer controller's fire state: the next arrow when the state is left.
#pragma once

#include "platform/animation/state_behaviour.h"

namespace volley {

class FireAnimation : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(FireAnimation)

 public:
  void OnStateExit(AnimationController& controller, const AnimationStateInfo& state, int layer) override;
};

}  // namespace volley
