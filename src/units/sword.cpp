#include "units/sword.h"

#include "flow/game_controller.h"
#include "hud/play_feedback.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "shooting/player.h"
#include "units/enemy.h"

namespace volley {

VOLLEY_REGISTER(Sword) { t.Field("character", &Sword::character); }

void Sword::BeforeFirstFrame() { GC = GameController::Ins(); }

void Sword::TriggerEnter(Collider& other) {
  if (!other.CompareTag("Player") || !character || character->isDead) return;
  Player* player = other.GetComponent<Player>();
  // Two blades can reach one archer in the same physics step; it dies once.
  if (!player || player->isDead) return;
  // A contact in the physics steps before this sword's first frame.
  if (!GC) GC = GameController::Ins();
  Vector3 hit = other.ClosestPoint(node()->position());
  GC->HitParticle(hit);
  Trace::Event("strike", {{"unit", character->name()}, {"kind", "sword"}, {"target", player->name()}, {"point", hit}});
  Audio::PlayAt("sword_strike", hit);
  player->Dead();
  PlayFeedback::Kill(player->node()->position(), false);
  character->KillFinish();
}

}  // namespace volley
