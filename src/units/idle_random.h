// On an animal's idle state: each entry draws which idle comes next.
#pragma once

#include "platform/animation/state_behaviour.h"

namespace volley {

class IdleRandom : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(IdleRandom)

 public:
  IdleRandom();
  // Number of idle variants; 0 (unset) always gives variant 0.
  int Range = 0;

  void OnStateEnter(AnimationController& controller, const AnimationStateInfo& state, int layer) override;

 private:
  int idleId = 0;
};

}  // namespace volley
