// An enemy soldier; it joins EnemyManager's enemyList at creation.
#pragma once

#include "units/character.h"

class Enemy : public Character {
  VOLLEY_COMPONENT(Enemy)

 public:
  void Create() override;
  void Victory();
  // Index into playerList; the level hands out each unit's formation place first.
  int targetIdx = -1;
  int prvIdx = -1;
};
