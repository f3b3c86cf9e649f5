/*
 * Runs an animal from creation to death. While the level is in play, EveryFrame hands the steering
 * to the shared Chase, which calls back into GetCloseTargetIdx, Runing and Strike. A strike only
 * starts the animation: the kill comes from AnimalTrigger, which asks CheckAttack first and
 * reports back through KillFinish. Dead takes the animal off animalList before it tests whether
 * both unit lists are empty.
 */
#include "units/animal.h"

#include <algorithm>
#include <cmath>

#include "flow/game_controller.h"
#include "flow/haptics.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "shooting/player.h"
#include "units/enemy.h"

namespace volley {

VOLLEY_REGISTER(Animal) {
  t.Field("rider", &Animal::rider);
  t.Field("bodyMaterial", &Animal::bodyMaterial);
  t.Field("strikeSound", &Animal::strikeSound);
  t.Method("KillFinish", &Animal::KillFinish);
}

// March speed 6, strike distance 1.5. The speed sets how far ahead each frame's destination lies:
// from z = 20 the animal is sent to z = 14.
Animal::Animal()
    : ChaseAndStrike(6, 1.5f),
      idleID(AnimationController::StringToHash("Idle")),
      deadID(AnimationController::StringToHash("Dead")),
      runID(AnimationController::StringToHash("Run")),
      attackID(AnimationController::StringToHash("Attack")),
      attackValID(AnimationController::StringToHash("AttackVal")) {}

void Animal::Validate(FieldErrors& errors) const {
  if (!Audio::Listed(strikeSound))
    errors.Fail("strikeSound",
                std::string("the name of a sound in ") + Audio::kSoundList + " ('" + strikeSound + "' is none)");
}

void Animal::Create() {
  GC = GameController::Ins();
  rend = node()->childCount() > 0 ? node()->GetChild(0)->object()->GetComponent<Renderer>() : nullptr;
  anim = GetComponent<AnimationController>();
  agent = GetComponent<NavMeshAgent>();
  if (rend && bodyMaterial) rend->SetSharedMaterial(bodyMaterial);
  GC->EM->animalList.push_back(this);
}

// Progress counts whole play-throughs, so 0.4 passes while 1.2, a state held beyond its first run,
// does not.
bool Animal::CheckAttack() const {
  if (!anim) return false;
  AnimationStateInfo s = anim->GetCurrentStateInfo(0);
  return (s.IsName("Left") || s.IsName("Right")) && s.normalizedTime < 1;
}

void Animal::EveryFrame() {
  if (GameController::IsPlaying() && !isDead) {
    // Animals built without an agent have nothing to steer.
    if (agent) MoveAttack();
    return;
  }
  if (anim && anim->GetBool(runID)) anim->SetBool(runID, false);
  if ((GameController::IsGameOver() || GameController::IsCompleted()) && agent && agent->enabled())
    agent->SetEnabled(false);
}

void Animal::Strike() {
  if (anim) anim->SetBool(runID, false);
  StopIdleAnim();
  if (anim) anim->SetTrigger(attackID);
}

void Animal::MoveAttack() { Chase(*agent, *node(), GC->PM.get()); }

int Animal::GetCloseTargetIdx() const { return GC->PM->NearestIdx(node()->position()); }

// Chase stops the agent for a strike. Clearing that here lets the animal follow an archer who has
// moved out of reach; otherwise it would stand still until KillFinish.
void Animal::Runing() {
  StopIdleAnim();
  if (anim) anim->SetBool(runID, true);
  if (agent && agent->isStopped()) agent->SetStopped(false);
}

void Animal::StopIdleAnim() {
  if (anim) anim->SetInteger(idleID, -1);
}

void Animal::KillFinish() { PickAgain(agent); }

void Animal::Dead() {
  isDead = true;
  GC->haptics->HapticVibrate(1);
  if (rend && GC->animalDeadMat) rend->SetSharedMaterial(GC->animalDeadMat);
  auto& list = GC->EM->animalList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (agent) agent->SetEnabled(false);
  StopIdleAnim();
  if (anim) {
    anim->SetBool(runID, false);
    anim->SetTrigger(deadID);
  }
  // A rider killed in the saddle is still referenced here, so isDead has to be checked too. A
  // living one remains on enemyList, so the death of the last animal does not win the level while
  // its rider lives.
  bool throws = rider && !rider->isDead;
  Trace::Event("death", {{"unit", name()},
                         {"side", "animal"},
                         {"position", node()->position()},
                         {"throws_rider", throws},
                         {"enemies_left", GC->EM->enemyList.size()},
                         {"animals_left", list.size()}});
  Audio::PlayAt("animal_fall", node()->position());
  if (throws) rider->FallAnimal();
  if (GC->EM->enemyList.empty() && GC->EM->animalList.empty()) GC->LevelComplete();
}

}  // namespace volley
