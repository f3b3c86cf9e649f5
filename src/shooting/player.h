// An archer: joins playerList at creation, holds one arrow in its right
// hand, turns to its point and shoots when the volley tells it to.
#pragma once

#include "platform/animation/state_behaviour.h"
#include "platform/core/math.h"
#include "units/character.h"

class Arrow;

class Player : public Character {
  VOLLEY_COMPONENT(Player)

 public:
  Player();

  Ref<SceneObject> rightHand;
  Ref<Arrow> currArrow;

  void Create() override;
  void Dead() override;

  void Fire(Vector3 p);
  // Called by the fire clip's event at the release.
  void LaunchArrow();
  void SpawnArrow();
  void Victory();

  Vector3 handArrowPosition() const { return arrowPos; }
  Vector3 handArrowEuler() const { return arrowRot; }

 private:
  Routine LookFirePos(Vector3 firePoint);

  int fireID = 0;
  // Fits our humanoid's hand: nock in the palm, the point out along the
  // line from elbow to hand, so a drawn arrow points where the bow does.
  Vector3 arrowPos{0, -0.62f, 0};
  Vector3 arrowRot{90, 0, 0};
};

// On the archer controller's fire state: the next arrow when the state is left.
class FireAnimation : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(FireAnimation)

 public:
  void OnStateExit(AnimationController& controller, const AnimationStateInfo& state, int layer) override;
};
