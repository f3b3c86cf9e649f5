// How shots and blasts kill: through Enemy::Dead(velocity) and
// Animal::Dead(). Until a unit type has its own death handler, a plain one
// stands in (the common death steps and isDead), so arrows and bombs work
// against every build of the units.
#pragma once

#include "platform/core/math.h"
#include "platform/core/trace.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace kills {

template <class E>
void KillEnemy(E& e, Vector3 velocity) {
  if constexpr (requires { e.Dead(velocity); }) {
    e.Dead(velocity);
  } else {
    e.Character::Dead();
    e.isDead = true;
    Trace::Event("death", {{"unit", e.name()}, {"side", "enemy"}, {"stand_in", true}});
  }
}

template <class A>
void KillAnimal(A& a) {
  if constexpr (requires { a.Dead(); }) {
    a.Dead();
  } else {
    a.isDead = true;
    Trace::Event("death", {{"unit", a.name()}, {"side", "animal"}, {"stand_in", true}});
  }
}

}  // namespace kills
