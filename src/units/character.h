// The humanoid unit base shared by archers and enemy soldiers: the
// references every unit needs, taken once at creation, and the part of a
// death that every humanoid shares.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/property_block.h"

namespace volley {

class AnimationController;
class CapsuleCollider;
class GameController;
class Material;
class NavMeshAgent;
class RagdollManager;
class Renderer;

class Character : public Component {
 public:
  Character();

  bool isDead = false;
  Color deadColor{0.55f, 0.55f, 0.55f, 1};
  // The body's look for this kind of unit; none keeps the shared humanoid's.
  Material* bodyMaterial = nullptr;

  void Create() override;
  // Collider off, dead colour, a light haptic; isDead is left to the subclass.
  virtual void Dead();

  // For the trace and for tests.
  Renderer* bodyRenderer() const { return rend; }
  CapsuleCollider* bodyCollider() const { return col; }

 protected:
  AnimationController* anim = nullptr;
  Ref<GameController> GC;
  RagdollManager* RM = nullptr;
  NavMeshAgent* agent = nullptr;
  int victoryAnimId = 0;

 private:
  void ChangeColor();

  Renderer* rend = nullptr;
  PropertyBlock propBlock;
  CapsuleCollider* col = nullptr;
};

// Registers the fields every Character has, for each concrete unit type;
// the caller includes material.h for the material field.
template <class Builder>
void DescribeCharacterFields(Builder& t) {
  t.Field("deadColor", &Character::deadColor);
  t.Field("bodyMaterial", &Character::bodyMaterial);
}

}  // namespace volley
