/*
 * A fixed pool of marks is made before the first frame and handed out afresh each frame, in enemy
 * list order, to soldiers that are moving. Each mark goes to the spot that the lead calculation
 * predicts, measured from the average position of the archers. Marks in use fill the front of the
 * pool, and the rest are hidden.
 */
#include "hud/lead_cue.h"

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/fields.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "shooting/player.h"
#include "units/enemy.h"

namespace volley {

namespace {
constexpr float kStill = 0.2f;  // units per second below which a soldier needs no lead
constexpr float kLift = 0.03f;
}  // namespace

VOLLEY_REGISTER(LeadCue) {
  t.Field("cue", &LeadCue::cue);
  t.Field("lastLevel", &LeadCue::lastLevel);
  t.Field("count", &LeadCue::count);
  t.Field("drawTime", &LeadCue::drawTime);
  t.Field("arrowSpeed", &LeadCue::arrowSpeed);
  t.Field("arcFactor", &LeadCue::arcFactor);
}

void LeadCue::Validate(FieldErrors& errors) const {
  if (!cue) errors.Fail("cue", "a mark template, such as \"effects/lead_cue.json\"");
  if (count < 0 || count > 256) errors.Fail("count", "a whole number from 0 to 256");
  if (!(arrowSpeed > 0)) errors.Fail("arrowSpeed", "a speed above 0");
}

void LeadCue::BeforeFirstFrame() {
  // The level is read once, here. Past lastLevel the pool stays empty, which makes the per-frame
  // work return at once.
  if (!cue || GameController::Level > lastLevel) return;
  for (int i = 0; i < count; i++) {
    SceneObject* o = Scene::Instantiate(cue.get(), node());
    o->SetActive(false);
    marks_.push_back(o->node());
  }
}

// With the default settings, a soldier 30 units away walking straight in at 2 units per second is
// placed at 29.34, then 27.15, then 27.31 units.
Vector3 LeadCue::Lead(Vector3 at, Vector3 velocity, Vector3 from) const {
  // The flight time hangs on where the soldier will be; three rounds settle it.
  float t = drawTime;
  Vector3 q = at;
  for (int k = 0; k < 3; k++) {
    q = at + velocity * t;
    // The mark keeps the soldier's own height, so only level movement counts in the distance.
    q.y = at.y;
    t = drawTime + arcFactor * Vector3::Distance(from, q) / arrowSpeed;
  }
  return q;
}

void LeadCue::EveryFrame() {
  if (marks_.empty()) return;
  if (!GameController::IsPlaying()) {
    Hide(0);
    return;
  }
  const auto& archers = Singleton<PlayerManager>::Ins()->playerList;
  const auto& enemies = Singleton<EnemyManager>::Ins()->enemyList;
  if (archers.empty()) {
    Hide(0);
    return;
  }
  Vector3 from;
  for (Player* p : archers) from = from + p->node()->position();
  from = from * (1.0f / static_cast<float>(archers.size()));
  int n = 0;
  for (Enemy* e : enemies) {
    // When the marks run out, later soldiers in the list get none.
    if (n >= static_cast<int>(marks_.size())) break;
    NavMeshAgent* agent = e->GetComponent<NavMeshAgent>();
    if (!agent || !agent->enabled()) continue;
    Vector3 v = agent->velocity();
    v.y = 0;
    // This also keeps a zero vector from reaching Normalized and LookRotation below.
    if (v.Magnitude() < kStill) continue;
    Vector3 q = Lead(e->node()->position(), v, from);
    Node* m = marks_[static_cast<size_t>(n++)];
    m->SetPositionAndRotation({q.x, kLift, q.z}, Quaternion::LookRotation(v.Normalized()));
    if (!m->object()->activeSelf()) m->object()->SetActive(true);
  }
  Hide(n);
  shown_ = n;
}

// Hides the marks from this index on; the ones before it stay as they are, so 0 hides them all.
void LeadCue::Hide(int from) {
  for (size_t i = static_cast<size_t>(from); i < marks_.size(); i++)
    if (marks_[i]->object()->activeSelf()) marks_[i]->object()->SetActive(false);
  shown_ = from;
}

// Valid indexes cover the marks shown now; others give the zero vector.
Vector3 LeadCue::cuePosition(int i) const {
  return i >= 0 && i < shown_ ? marks_[static_cast<size_t>(i)]->position() : Vector3::Zero();
}

}  // namespace volley
