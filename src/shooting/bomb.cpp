/*
 * Sets off a bomb in a single call. The box is switched off, the effect and sound play, and a
 * sphere query gathers the colliders in reach. Units found on them die through their own Dead,
 * which also updates the level's unit lists and can complete the level.
 */
#include "shooting/bomb.h"

#include "hud/play_feedback.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/scene.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

VOLLEY_REGISTER(Bomb) { t.Field("explosionPS", &Bomb::explosionPS); }

void Bomb::Validate(FieldErrors& errors) const {
  if (!explosionPS) errors.Fail("explosionPS", "an explosion effect template, such as \"effects/explosion.json\"");
}

void Bomb::Explosion() {
  if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
  Vector3 at = node()->position();
  if (explosionPS) Scene::Instantiate(explosionPS.get(), at, Quaternion::Euler(90, 0, 0));
  if (node()->childCount() > 0) node()->GetChild(0)->object()->SetActive(false);
  PlayFeedback::Explosion(at);
  std::vector<Collider*> hits = Physics::OverlapSphere(at, kRadius);
  Trace::Event("explosion", {{"bomb", name()}, {"position", at}, {"colliders", hits.size()}});
  Audio::PlayAt("explosion", at);
  for (Collider* c : hits) {
    SceneObject* o = c->object();
    if (Enemy* e = o->GetComponent<Enemy>()) {
      // Worked out before Dead, which hands it to the ragdoll. A speed of 7 to 9 times a share of
      // 0.4 to 0.7 gives a lift between 2.8 and 6.3.
      Vector3 v = e->DeathPush(at, 0.4f, 0.7f);
      Trace::Event("blast_hit", {{"bomb", name()}, {"unit", o->name}, {"kind", "enemy"}, {"velocity", v}});
      e->Dead(v);
      PlayFeedback::Kill(e->node()->position(), true);
    }
    if (Animal* a = o->GetComponent<Animal>()) {
      Trace::Event("blast_hit", {{"bomb", name()}, {"unit", o->name}, {"kind", "animal"}});
      a->Dead();
      PlayFeedback::Kill(a->node()->position(), true);
    }
  }
}

}  // namespace volley
