// An animal of every fifth level, carrying a soldier as its rider. It
// charges straight at the archers' line, picks the nearest archer once
// within 5 units of it, runs at it and attacks below 1.5 units; its
// AnimalTrigger volumes do the killing. It joins EnemyManager's animalList
// at creation and leaves it when it dies, throwing its living rider off.
// Not a Character: it never ragdolls and keeps its colliders when dead.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "units/chase_and_strike.h"

namespace volley {

class AnimationController;
class Enemy;
class GameController;
class Material;
class NavMeshAgent;
class Renderer;

class Animal : public Component, public ChaseAndStrike {
  VOLLEY_COMPONENT(Animal)

 public:
  Animal();

  bool isDead = false;

 private:
  int idleID = 0;
  int deadID = 0;
  int runID = 0;
  int attackID = 0;
  int attackValID = 0;
  AnimationController* anim = nullptr;

 public:
  // The soldier in the saddle; cleared when it is thrown off.
  Ref<Enemy> rider;
  // This kind of animal's coat; none keeps the rig's.
  Material* bodyMaterial = nullptr;
  // What its attack sounds like: hooves, or a bear's growl and swipe.
  std::string strikeSound = "hoof_strike";

 private:
  NavMeshAgent* agent = nullptr;
  Ref<GameController> GC;
  Renderer* rend = nullptr;

 public:
  // One of the attack states ("Left", "Right") is in its first play-through.
  bool CheckAttack() const;

  void Create() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  void Dead();
  // Its trigger killed the archer: pick again next frame.
  void KillFinish();

  Renderer* bodyRenderer() const { return rend; }

 private:
  // One frame of the charge while in play.
  void MoveAttack();
  // Runs (out of any idle), and moves again after a strike.
  void Runing();
  void MovingOn() override { Runing(); }
  int GetCloseTargetIdx() const override;
  // Stops running and idling and swings.
  void Strike() override;
  void StopIdleAnim();
};

}  // namespace volley
