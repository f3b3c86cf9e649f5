// Hooks attached to controller states by class name. Each controller gets
// its own instance per state (copied from the one the controller file
// configured), and the controller calls OnStateExit of the state it
// leaves, then OnStateEnter of the state it enters.
//
//   class FireAnimation : public StateBehaviour {
//     VOLLEY_STATE_BEHAVIOUR(FireAnimation)
//    public:
//     void OnStateExit(AnimationController& c, const AnimationStateInfo& s, int layer) override;
//   };
//   // in the .cpp, with state_behaviour_type.h:
//   VOLLEY_REGISTER_STATE_BEHAVIOUR(FireAnimation) { t.Field("Range", &FireAnimation::Range); }
//
// In a controller file a behaviour is its class name, or an object with
// "type" and its fields: { "type": "AttackRandom", "Range": 2 }.
#pragma once

namespace volley {

class AnimationController;
struct AnimationStateInfo;
class StateBehaviourType;

class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void OnStateEnter(AnimationController& /*controller*/, const AnimationStateInfo& /*state*/, int /*layer*/) {}
  virtual void OnStateExit(AnimationController& /*controller*/, const AnimationStateInfo& /*state*/, int /*layer*/) {}

  // Also how a copy is made: type().clone.
  virtual const StateBehaviourType& type() const = 0;
};

// Put first in the class body.
#define VOLLEY_STATE_BEHAVIOUR(T)                                          \
 public:                                                                   \
  static const StateBehaviourType& StaticType();                           \
  const StateBehaviourType& type() const override { return StaticType(); } \
                                                                           \
 private:

}  // namespace volley
