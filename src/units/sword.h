// A soldier's weapon: a trigger volume on the hand that kills any archer it
// touches while its wielder lives, whatever the wielder's animation.
#pragma once

#include "platform/core/component.h"

namespace volley {

class Collider;
class Enemy;
class GameController;

class Sword : public Component {
  VOLLEY_COMPONENT(Sword)

 public:
  Ref<Enemy> character;

  void BeforeFirstFrame() override;
  void TriggerEnter(Collider& other) override;

 private:
  Ref<GameController> GC;
};

}  // namespace volley
