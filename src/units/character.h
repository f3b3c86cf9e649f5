// The humanoid unit base shared by archers and enemy soldiers.
#pragma once

#include "platform/core/component.h"

class GameController;

class Character : public Component {
 public:
  bool isDead = false;

  void Create() override;
  virtual void Dead();

 protected:
  Ref<GameController> GC;
};
