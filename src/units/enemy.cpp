/*
 * Takes a soldier through riding, falling, fighting on foot and dying. isRide holds the chase back
 * from creation until UnMount, so a soldier thrown by FallAnimal does not steer or strike while it
 * falls and gets up. On foot, EveryFrame runs Chase, which calls Strike within reach, and
 * KillFinish frees the soldier for a new target. Dead removes it from enemyList before testing
 * whether both unit lists are empty.
 */
#include "units/enemy.h"

#include <algorithm>
#include <cmath>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/render/material.h"
#include "ragdoll/ragdoll_manager.h"
#include "shooting/player.h"
#include "units/animal.h"
#include "units/sword.h"

namespace volley {

VOLLEY_REGISTER(Enemy) {
  DescribeCharacterFields(t);
  t.Field("sword", &Enemy::sword);
  t.Method("Victory", &Enemy::Victory);
  t.Method("KillFinish", &Enemy::KillFinish);
  t.Method("UnMount", &Enemy::UnMount);
}

Enemy::Enemy()
    : ChaseAndStrike(4, 1),
      runID(AnimationController::StringToHash("Run")),
      attackID(AnimationController::StringToHash("Attack")),
      rideID(AnimationController::StringToHash("Ride")) {}

void Enemy::Create() {
  Character::Create();
  GC->EM->enemyList.push_back(this);
  // A rider sits below its animal in the node tree, so the Animal is looked for on the root, and
  // finding one makes this soldier a rider. With its agent off, it is carried by the mount instead
  // of steering itself.
  animal = Ref<Animal>(node()->root()->object()->GetComponent<Animal>());
  if (animal) isRide = true;
  if (isRide) {
    if (agent) agent->SetEnabled(false);
    if (anim) anim->SetBool(rideID, true);
  }
}

bool Enemy::RunSet() const { return anim && anim->GetBool(runID); }

void Enemy::EveryFrame() {
  if (!GameController::IsPlaying() || isDead || isRide) {
    if (RunSet()) anim->SetBool(runID, false);
    if ((GameController::IsGameOver() || GameController::IsCompleted()) && agent && agent->enabled())
      agent->SetEnabled(false);
    return;
  }
  // Units built without an agent have nothing to steer.
  if (!agent) return;
  // The run flag follows real movement: an agent at rest or stopped by a strike does not raise it.
  // Soldiers do not override MovingOn, so that stop lasts until KillFinish.
  if (!RunSet() && anim && agent->velocity() != Vector3::Zero() && !agent->isStopped()) anim->SetBool(runID, true);
  Chase(*agent, *node(), GC->PM.get());
}

int Enemy::GetCloseTargetIdx() const { return GC->PM->NearestIdx(node()->position()); }

void Enemy::Strike() {
  if (anim) {
    anim->SetBool(runID, false);
    anim->SetTrigger(attackID);
  }
}

// For a unit straight along +x from the source, k = 8 and r = 0.5 give (8, 4, 0). The height part
// of dir is dropped, so the lift depends on r and k alone.
Vector3 Enemy::DeathPush(Vector3 from, float minLift, float maxLift) const {
  Vector3 dir = (node()->position() - from).Normalized();
  float r = Random::Range(minLift, maxLift);
  int k = Random::Range(7, 10);
  return {dir.x * k, r * k, dir.z * k};
}

void Enemy::Dead(Vector3 velocity) {
  Character::Dead();
  // Detached before the ragdoll starts, so the body does not travel on with the mount.
  if (isRide) node()->SetParent(nullptr, true);
  auto& list = GC->EM->enemyList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (agent) agent->SetEnabled(false);
  isDead = true;
  Trace::Event("death", {{"unit", name()},
                         {"side", "enemy"},
                         {"rider", isRide},
                         {"position", node()->position()},
                         {"velocity", velocity},
                         {"enemies_left", list.size()},
                         {"animals_left", GC->EM->animalList.size()}});
  Audio::PlayAt("soldier_fall", node()->position());
  if (RM) RM->RagdollIn(velocity);
  if (GC->EM->enemyList.empty() && GC->EM->animalList.empty()) GC->LevelComplete();
}

// The soldier is not dead and stays on enemyList, with isRide still true until UnMount. With s =
// 2.5 and r = 0.2 it is thrown forward at 2.5 and up at 0.5.
void Enemy::FallAnimal() {
  if (animal) animal->rider = nullptr;
  node()->SetParent(nullptr, true);
  Vector3 f = node()->forward().Normalized();
  float r = Random::Range(0.1f, 0.4f);
  float s = Random::Range(2.0f, 3.0f);
  Vector3 v{f.x * s, r * s, f.z * s};
  Trace::Event("fall", {{"unit", name()}, {"position", node()->position()}, {"velocity", v}});
  Audio::PlayAt("rider_thrown", node()->position());
  if (RM) RM->RagdollInFall(v);
}

void Enemy::UnMount() {
  if (agent) agent->SetEnabled(true);
  isRide = false;
  Trace::Event("get_up", {{"unit", name()}, {"position", node()->position()}});
  Audio::PlayAt("rider_get_up", node()->position());
}

void Enemy::KillFinish() { PickAgain(agent); }

void Enemy::Victory() {
  if (anim) anim->SetTrigger(victoryAnimId);
  Trace::Event("victory", {{"unit", name()}, {"side", "enemy"}});
  // Lower than the archers' cheer: the other side's.
  Audio::PlayAt("cheer", node()->position(), 1.0f, 0.8f);
}

}  // namespace volley
