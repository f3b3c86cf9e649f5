// An animal; it joins EnemyManager's animalList at creation. Not a Character.
#pragma once

#include "platform/core/component.h"

class Animal : public Component {
  VOLLEY_COMPONENT(Animal)

 public:
  bool isDead = false;
  void Create() override;
};
