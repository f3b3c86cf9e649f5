// An archer: joins playerList at creation, holds one arrow in its right
// hand, turns to its point and shoots when the volley tells it to.
#pragma once

#include "platform/core/math.h"
#include "units/character.h"

namespace volley {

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
  // Fits our humanoid's hand: at full draw the nock sits in the right
  // hand and the point just past the bow hand.
  Vector3 arrowPos{-0.545f, -0.493f, 0.261f};
  Vector3 arrowRot{39.23f, 295.58f, 277.81f};
};

}  // namespace volley
