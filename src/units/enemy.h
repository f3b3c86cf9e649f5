// An enemy soldier; it joins EnemyManager's enemyList at creation.
#pragma once

#include "units/character.h"

class Enemy : public Character {
  VOLLEY_COMPONENT(Enemy)

 public:
  void Create() override;
  void Victory();
};
