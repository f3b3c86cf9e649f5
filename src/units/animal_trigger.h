// A trigger volume on an animal where its attack clips strike: it kills an
// archer it touches, but only during the first play-through of an attack.
#pragma once

#include "platform/core/component.h"

namespace volley {

class Animal;
class Collider;
class GameController;

class AnimalTrigger : public Component {
  VOLLEY_COMPONENT(AnimalTrigger)

 public:
  Ref<Animal> animal;

  void BeforeFirstFrame() override;
  void TriggerEnter(Collider& other) override;

 private:
  Ref<GameController> GC;
};

}  // namespace volley
