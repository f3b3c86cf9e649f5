/*
 * Flies an arrow to its target as a coroutine and settles what it strikes on the way. Launch
 * detaches the arrow and starts Parabola, which aims anew and steps once a frame while isMove
 * holds. TriggerEnter acts only during that flight: a living enemy or animal ends it through
 * OnHit, while an arrow that reaches its target goes back to the pool.
 */
#include "shooting/arrow.h"

#include <algorithm>

#include "flow/arrow_pool.h"
#include "flow/game_controller.h"
#include "hud/play_feedback.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/physics/collider.h"
#include "platform/render/line_renderer.h"
#include "shooting/bomb.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {
constexpr float kMaxClimb = 42;     // degrees above the line of sight
constexpr float kClimbFactor = 45;  // the climb shrinks with the distance left
constexpr float kArrive = 0.1f;
}  // namespace

VOLLEY_REGISTER(Arrow) {}

void Arrow::BeforeFirstFrame() { Cache(); }

void Arrow::Cache() {
  GC = Singleton<GameController>::Ins();
  trail = GetComponent<TrailRenderer>();
}

void Arrow::Launch() {
  // A copy made and loosed within one frame has not had its first frame yet.
  if (!GC) Cache();
  TrailControl(true);
  node()->SetParent(nullptr, true);
  // The full length of the flight, against which Parabola measures the climb, so it must be set
  // before the routine starts.
  distanceToTarget = Vector3::Distance(node()->position(), target);
  Trace::Event("arrow_launch",
               {{"arrow", name()}, {"from", node()->position()}, {"target", target}, {"distance", distanceToTarget}});
  Audio::PlayAt("bow_release", node()->position());
  Audio::PlayAt("arrow_whoosh", node()->position());
  PlayFeedback::ArrowLoosed();
  StartRoutine(Parabola());
}

Routine Arrow::Parabola() {
  isMove = true;
  while (isMove) {
    Node* n = node();
    n->LookAt(target, Vector3::Up());
    float d = Vector3::Distance(n->position(), target);
    // The nose lifts by 45 degrees times the share of the distance left, at most 42: the full
    // distance gives 42, half gives 22.5, a tenth 4.5. A launch at the target itself takes ratio 0
    // instead of dividing by zero.
    float ratio = distanceToTarget > 0 ? std::min(1.0f, d / distanceToTarget) : 0.0f;
    n->SetRotation(n->rotation() *
                   Quaternion::AngleAxis(Clamp(-kClimbFactor * ratio, -kMaxClimb, kMaxClimb), Vector3::Right()));
    float d2 = Vector3::Distance(n->position(), target);
    if (d2 < kArrive) {
      isMove = false;
      TrailControl(false);
      Trace::Event("arrow_land", {{"arrow", name()}, {"position", n->position()}, {"target", target}});
      Audio::PlayAt("arrow_ground", n->position());
      GC->AP->ReturnPool(this);
    }
    // The step is capped at the distance left, so a fast arrow does not overshoot: speed 60 at
    // 1/60 s would move 1, but with 0.4 left it moves 0.4.
    n->Translate(Vector3::Forward() * std::min(speed * Time::deltaTime(), d2), Space::Self);
    co_await WaitFrame{};
  }
}

void Arrow::TrailControl(bool active) {
  if (!trail) return;
  trail->SetEnabled(active);
  // A fresh streak per flight: no ribbon from the last landing to this hand.
  if (active) trail->Clear();
}

void Arrow::TriggerEnter(Collider& other) {
  if (!isMove) return;
  SceneObject* o = other.object();
  if (other.CompareTag("Enemy")) {
    Enemy* e = o->GetComponent<Enemy>();
    if (e && !e->isDead) {
      OnHit(other);
      // As a child of the unit's second child, the arrow moves with what it struck; a unit with
      // fewer children leaves it unparented.
      if (o->node()->childCount() > 1) node()->SetParent(o->node()->GetChild(1), true);
      Vector3 v = e->DeathPush(node()->position(), 0.1f, 0.4f);
      Trace::Event(
          "hit",
          {{"arrow", name()}, {"unit", o->name}, {"kind", "enemy"}, {"position", node()->position()}, {"velocity", v}});
      Audio::PlayAt("arrow_body", node()->position());
      e->Dead(v);
      PlayFeedback::Kill(o->node()->position(), true);
    }
  }
  // This branch leaves isMove set, so striking a bomb does not itself end the flight.
  if (other.CompareTag("Bomb")) {
    if (Bomb* b = o->GetComponent<Bomb>()) {
      Trace::Event("hit", {{"arrow", name()}, {"unit", o->name}, {"kind", "bomb"}, {"position", node()->position()}});
      Audio::PlayAt("arrow_bomb", node()->position());
      b->Explosion();
    }
  }
  if (other.CompareTag("Animal")) {
    Animal* a = o->GetComponent<Animal>();
    if (!a || a->isDead) return;
    OnHit(other);
    if (o->node()->childCount() > 1) node()->SetParent(o->node()->GetChild(1), true);
    Trace::Event("hit", {{"arrow", name()}, {"unit", o->name}, {"kind", "animal"}, {"position", node()->position()}});
    Audio::PlayAt("arrow_body", node()->position());
    a->Dead();
    PlayFeedback::Kill(o->node()->position(), true);
  }
}

void Arrow::OnHit(Collider& other) {
  Vector3 p = other.ClosestPoint(node()->position());
  GC->HitParticle(p);
  TrailControl(false);
  // Ends Parabola at its next loop test and makes TriggerEnter ignore later contacts, so a flight
  // kills at most one unit by direct hit.
  isMove = false;
}

}  // namespace volley
