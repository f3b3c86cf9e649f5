/*
 * Carries an archer from one arrow to the next: SpawnArrow puts one in the hand, Fire gives it a
 * target and starts the turn and the animation, and LaunchArrow lets it go. currArrow links these
 * steps: while it is null, Fire and LaunchArrow do nothing. Dead takes the archer off the list and
 * ends the game when nobody is left.
 */
#include "shooting/player.h"

#include <algorithm>

#include "flow/arrow_pool.h"
#include "flow/game_controller.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/render/material.h"
#include "ragdoll/ragdoll_manager.h"
#include "shooting/arrow.h"

namespace volley {

namespace {
constexpr float kTurnSeconds = 0.25f;
}  // namespace

VOLLEY_REGISTER(Player) {
  DescribeCharacterFields(t);
  t.Field("rightHand", &Player::rightHand);
  t.Method("LaunchArrow", &Player::LaunchArrow);
  t.Method("SpawnArrow", &Player::SpawnArrow);
  t.Method("Victory", &Player::Victory);
}

Player::Player() : fireID(AnimationController::StringToHash("Fire")) {}

void Player::Create() {
  Character::Create();
  // The list holds plain pointers, so Dead has to take this one out again.
  Singleton<PlayerManager>::Ins()->playerList.push_back(this);
  // A copy of a live archer must not share the original's arrow.
  currArrow = nullptr;
  SpawnArrow();
}

void Player::SpawnArrow() {
  if (!GameController::IsPlaying() && !GameController::IsStarting()) return;
  // A template without a hand cannot hold an arrow; it is a scene error.
  if (!rightHand) return;
  currArrow = GC->AP->Get(arrowPos);
  Node* n = currArrow->node();
  // Parenting comes first, because the position and angles below are relative to the hand.
  n->SetParent(rightHand->node(), true);
  n->SetLocalPosition(arrowPos);
  n->SetLocalEulerAngles(arrowRot);
}

void Player::Fire(Vector3 p) {
  if (!currArrow || isDead) return;
  if (anim) anim->SetTrigger(fireID);
  // The target is only stored here; the arrow stays in the hand until LaunchArrow runs.
  currArrow->target = p;
  Trace::Event("fire", {{"unit", name()}, {"from", node()->position()}, {"target", p}});
  Audio::PlayAt("bow_draw", node()->position());
  StartRoutine(LookFirePos(p));
}

Routine Player::LookFirePos(Vector3 firePoint) {
  const float duration = kTurnSeconds;
  Quaternion rot = Quaternion::LookRotation(firePoint - node()->position(), Vector3::Up());
  Quaternion prvRot = node()->rotation();
  float i = 0;
  while (i < duration) {
    i += Time::deltaTime();
    // Blending from the starting rotation keeps the turn even over time: at i = 0.1 it is 0.1 /
    // 0.25 = 0.4 of the way. The cap is for the last step, where i can pass duration.
    node()->SetRotation(Quaternion::Lerp(prvRot, rot, std::min(i / duration, 1.0f)));
    co_await WaitFrame{};
  }
  node()->SetRotation(rot);
}

void Player::LaunchArrow() {
  if (!currArrow) return;
  currArrow->Launch();
  currArrow = nullptr;
  // A volley that came while this arrow was still in hand only retargeted
  // it; left set, its trigger would loose the next arrow at a stale point.
  if (anim) anim->ResetTrigger(fireID);
}

void Player::Dead() {
  Character::Dead();
  isDead = true;
  auto& list = GC->PM->playerList;
  // Done before the trace and the empty test, so that both count only the survivors.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (agent) agent->SetEnabled(false);
  Trace::Event("death",
               {{"unit", name()}, {"side", "player"}, {"position", node()->position()}, {"left", list.size()}});
  Audio::PlayAt("archer_fall", node()->position());
  if (RM) RM->RagdollIn(Vector3::Zero());
  if (list.empty()) GC->GameOver();
}

void Player::Victory() {
  // An arrow still in hand is hidden for the celebration.
  if (currArrow) currArrow->object()->SetActive(false);
  if (anim) anim->SetTrigger(victoryAnimId);
  Trace::Event("victory", {{"unit", name()}, {"side", "player"}});
  Audio::PlayAt("cheer", node()->position());
}

}  // namespace volley
