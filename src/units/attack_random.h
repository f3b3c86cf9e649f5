// On an animal's attack states: each entry draws which attack comes next.
#pragma once

#include "platform/animation/state_behaviour.h"

namespace volley {

class AttackRandom : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(AttackRandom)

 public:
  AttackRandom();
  // Number of attack variants; 0 (unset) always gives variant 0.
  int Range = 0;

  void OnStateEnter(AnimationController& controller, const AnimationStateInfo& state, int layer) override;

 private:
  int attackID = 0;
};

}  // namespace volley
