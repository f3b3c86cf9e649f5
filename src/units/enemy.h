// An enemy soldier. On foot it marches straight at the archers' line, picks
// the nearest archer once within 5 units of it, chases it and swings below
// 1 unit. A rider sits idle on its animal until the animal dies, then falls,
// gets up and fights on foot. It joins EnemyManager's enemyList at creation
// and leaves it when it dies; the death that empties both unit lists wins
// the level.
#pragma once

#include "platform/core/math.h"
#include "units/character.h"
#include "units/chase_and_strike.h"

namespace volley {

class Animal;
class Sword;

class Enemy : public Character, public ChaseAndStrike {
  VOLLEY_COMPONENT(Enemy)

 public:
  Enemy();

  // Kept beside the overload below: the common death steps.
  using Character::Dead;

 private:
  int runID = 0;
  int attackID = 0;
  int rideID = 0;

 public:
  Ref<Sword> sword;
  bool isRide = false;
  Ref<Animal> animal;

  void Create() override;
  void EveryFrame() override;

  // Killed by an arrow or a blast, pushed with `velocity`.
  void Dead(Vector3 velocity);
  // The push of a death from `from`: away from it at 7 to 9 units a second,
  // lifted by a random share of that from `minLift` to `maxLift`.
  Vector3 DeathPush(Vector3 from, float minLift, float maxLift) const;
  // Thrown off a dying mount: a ragdoll that gets up again.
  void FallAnimal();
  // End of the get-up: a soldier on foot from now on.
  void UnMount();
  // The sword killed its archer: pick again next frame.
  void KillFinish();
  void Victory();

 private:
  bool RunSet() const;
  // Stops running and swings.
  void Strike() override;
  int GetCloseTargetIdx() const override;
};

}  // namespace volley
