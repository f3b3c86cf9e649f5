#include "units/animal_trigger.h"

#include "flow/game_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "shooting/player.h"
#include "units/animal.h"

namespace volley {

VOLLEY_REGISTER(AnimalTrigger) { t.Field("animal", &AnimalTrigger::animal); }

void AnimalTrigger::BeforeFirstFrame() { GC = GameController::Ins(); }

void AnimalTrigger::TriggerEnter(Collider& other) {
  if (!other.CompareTag("Player") || !animal || animal->isDead || !animal->CheckAttack()) return;
  Player* player = other.GetComponent<Player>();
  // Two volumes can reach one archer in the same physics step; it dies once.
  if (!player || player->isDead) return;
  // A contact in the physics steps before this trigger's first frame.
  if (!GC) GC = GameController::Ins();
  Vector3 hit = other.ClosestPoint(node()->position());
  GC->HitParticle(hit);
  Trace::Event("strike", {{"unit", animal->name()}, {"kind", "animal"}, {"target", player->name()}, {"point", hit}});
  Audio::PlayAt(animal->strikeSound.c_str(), hit);
  player->Dead();
  animal->KillFinish();
}

}  // namespace volley
