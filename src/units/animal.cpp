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

namespace {
constexpr float kAttackZone = 5;
constexpr float kStrikeDistance = 1.5f;
}  // namespace

VOLLEY_REGISTER(Animal) {
  t.Field("rider", &Animal::rider);
  t.Field("bodyMaterial", &Animal::bodyMaterial);
  t.Field("strikeSound", &Animal::strikeSound);
  t.Method("KillFinish", &Animal::KillFinish);
}

Animal::Animal()
    : idleID(AnimationController::StringToHash("Idle")),
      deadID(AnimationController::StringToHash("Dead")),
      runID(AnimationController::StringToHash("Run")),
      attackID(AnimationController::StringToHash("Attack")),
      attackValID(AnimationController::StringToHash("AttackVal")) {}

void Animal::Create() {
  GC = GameController::Ins();
  rend = node()->childCount() > 0 ? node()->GetChild(0)->object()->GetComponent<Renderer>() : nullptr;
  anim = GetComponent<AnimationController>();
  agent = GetComponent<NavMeshAgent>();
  if (rend && bodyMaterial) rend->SetSharedMaterial(bodyMaterial);
  GC->EM->animalList.push_back(this);
}

bool Animal::CheckAttack() const {
  if (!anim) return false;
  AnimationStateInfo s = anim->GetCurrentStateInfo(0);
  return (s.IsName("Left") || s.IsName("Right")) && s.normalizedTime < 1;
}

void Animal::EveryFrame() {
  if (GameController::IsPlaying() && !isDead) {
    MoveAttack();
    return;
  }
  if (anim && anim->GetBool(runID)) anim->SetBool(runID, false);
  if ((GameController::IsGameOver() || GameController::IsCompleted()) && agent && agent->enabled())
    agent->SetEnabled(false);
}

void Animal::MoveAttack() {
  // Animals built without an agent have nothing to steer.
  if (!agent) return;
  Vector3 p = node()->position();
  if (std::fabs(0 - p.z) < kAttackZone) {
    if (!isAttack) {
      targetIdx = GetCloseTargetIdx();
      isAttack = true;
    }
  } else if (!isAttack) {
    Runing();
    agent->SetDestination(p + Vector3(0, 0, -1) * speed);
    return;
  }

  if (targetIdx == -1) {
    targetIdx = GetCloseTargetIdx();
    return;
  }
  const std::vector<Player*>& archers = GC->PM->playerList;
  if (targetIdx >= static_cast<int>(archers.size())) return;
  Vector3 target = archers[static_cast<size_t>(targetIdx)]->node()->position();
  if (Vector3::Distance(target, p) < kStrikeDistance) {
    agent->SetStopped(true);
    // One that came to stand here without running up would otherwise
    // swing facing wherever it stood.
    agent->TurnToward(target, Time::deltaTime());
    if (anim) anim->SetBool(runID, false);
    StopIdleAnim();
    if (anim) anim->SetTrigger(attackID);
    return;
  }
  Runing();
  agent->SetDestination(target);
}

void Animal::Runing() {
  StopIdleAnim();
  if (anim) anim->SetBool(runID, true);
  if (agent && agent->isStopped()) agent->SetStopped(false);
}

void Animal::StopIdleAnim() {
  if (anim) anim->SetInteger(idleID, -1);
}

int Animal::GetCloseTargetIdx() const { return GC->PM->NearestIdx(node()->position()); }

void Animal::KillFinish() {
  targetIdx = -1;
  if (agent && agent->enabled()) agent->SetStopped(false);
}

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
