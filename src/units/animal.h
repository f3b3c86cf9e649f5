// An animal; it joins EnemyManager's animalList at creation. Not a Character.
#pragma once

#include "platform/core/component.h"

class Animal : public Component {
  VOLLEY_COMPONENT(Animal)

 public:
  bool isDead = false;
  // Index into playerList; the level hands out each unit's formation place first.
  int targetIdx = -1;
  int prvIdx = -1;
  void Create() override;
};
