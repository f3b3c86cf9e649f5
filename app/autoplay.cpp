#include "autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/interface/canvas.h"
#include "platform/interface/interface.h"
#include "platform/interface/widgets.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/render/camera.h"
#include "shooting/arrow.h"
#include "shooting/player.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {
// A level that has not ended after two minutes of play is restarted.
constexpr long long kLevelFrameLimit = 60 * 120;
constexpr int kFramesBetweenVolleys = 20;
// The novice.
constexpr int kReactFrames = 30;       // 0.5 s from armed to the stroke
constexpr int kStrokeFrames = 10;      // a stroke takes a sixth of a second
constexpr float kAimNoise = 0.8f;      // units, one standard deviation
constexpr float kGroupLink = 3.0f;     // units closer than this are one group
constexpr float kLeadLearning = 0.5f;  // the part of a miss added to the lead

PlayerManager* Players() { return Scene::FindObjectOfType<PlayerManager>(); }
EnemyManager* Enemies() { return Scene::FindObjectOfType<EnemyManager>(); }

// The middle of the archers' row: where volleys leave from.
Vector3 ArchersCentre(const PlayerManager& pm) {
  Vector3 sum;
  for (Player* p : pm.playerList) sum += p->node()->position();
  return sum / static_cast<float>(pm.playerList.size());
}

int LivingEnemies() {
  EnemyManager* em = Enemies();
  return em ? static_cast<int>(em->enemyList.size() + em->animalList.size()) : 0;
}
}  // namespace

void Autoplay::Press(Vector2 p) { Input::FeedPointerDown(p); }
void Autoplay::Release(Vector2 p) { Input::FeedPointerUp(p); }

bool Autoplay::FreeScreenPoint(Vector2& out) const {
  // The first point of a coarse grid, from the field's middle outward, that
  // no interface element that blocks a press covers.
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  for (float fy : {0.5f, 0.6f, 0.4f, 0.7f, 0.3f, 0.8f, 0.2f})
    for (float fx : {0.5f, 0.3f, 0.7f, 0.15f, 0.85f}) {
      Vector2 p(w * fx, h * fy);
      bool blocked = false;
      for (const InterfaceHit& hit : Interface::RaycastAll(p))
        if (hit.object && hit.object->CompareTag("Untagged")) blocked = true;
      if (!blocked) {
        out = p;
        return true;
      }
    }
  return false;
}

namespace {
// One hop of the drawn zigzag: a hair over the volley's spacing, so the
// resampled path puts a point on every corner of it.
constexpr float kHop = 1.0005f;

struct Target {
  Vector3 at;  // where to land: just behind the unit, where it will be
  float distance;
};

// Corners from `a` to `b` in hops of kHop, zigzagging across the line so an
// even number of hops ends on `b`.
void Zigzag(Vector3 a, Vector3 b, std::vector<Vector3>& out) {
  Vector3 d = b - a;
  d.y = 0;
  float len = d.Magnitude();
  if (len < 1e-3f) return;
  int hops = static_cast<int>(std::ceil(len / kHop));
  if (hops % 2) hops++;
  if (hops < 2) hops = 2;
  float along = len / hops;
  float across = std::sqrt(std::max(0.0f, kHop * kHop - along * along));
  Vector3 dir = d / len, side(-dir.z, 0, dir.x);
  for (int i = 1; i <= hops; i++) {
    Vector3 p = a + dir * (along * i) + (i % 2 ? side * across : Vector3());
    out.push_back(p);
  }
}
}  // namespace

bool Autoplay::PlanPath() {
  PlayerManager* pm = Players();
  EnemyManager* em = Enemies();
  Camera* cam = Camera::main();
  if (!pm || !em || !cam || pm->playerList.empty()) return false;
  Vector3 archers = ArchersCentre(*pm);
  // Where each enemy will be when the volley comes down: about 0.4 s to
  // loose and the flight at 30 units a second.
  std::vector<Target> targets;
  auto consider = [&](Node* n, NavMeshAgent* agent) {
    Vector3 pos = n->position();
    float d = Vector3::Distance(pos, archers);
    Vector3 v = agent && agent->isActiveAndEnabled() ? agent->velocity() : Vector3();
    Vector3 at = pos + v * (0.4f + d / 30.0f);
    // Land just beyond the body as the archers see it, so the arrows come
    // down through it; a unit that walked in among them is not beyond +z.
    Vector3 away = pos - archers;
    away.y = 0;
    float len = away.Magnitude();
    if (len > 1e-3f) at += away * (0.8f / len);
    at.y = 0.05f;
    targets.push_back({at, d});
  };
  for (Enemy* e : em->enemyList)
    // A rider goes where its mount goes; the mount is the target.
    if (!e->isDead && !e->object()->GetComponentInParent<Animal>())
      consider(e->node(), e->GetComponent<NavMeshAgent>());
  for (Animal* a : em->animalList) consider(a->node(), a->GetComponent<NavMeshAgent>());
  if (targets.empty()) return false;
  std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.distance < b.distance; });
  // The nearest first, then its neighbours in the front band, left to right,
  // as long as the archers can cover the corners.
  const Target& nearest = targets.front();
  std::vector<Vector3> band;
  for (const Target& t : targets)
    if (std::fabs(t.at.z - nearest.at.z) < 2.5f) band.push_back(t.at);
  std::sort(band.begin(), band.end(), [](Vector3 a, Vector3 b) { return a.x < b.x; });
  size_t budget = pm->playerList.size();
  size_t first = static_cast<size_t>(
      std::find_if(band.begin(), band.end(), [&](Vector3 p) { return (p - nearest.at).SqrMagnitude() < 1e-6f; }) -
      band.begin());
  std::vector<Vector3> corners{band[first]};
  size_t lo = first, hi = first;
  for (;;) {
    // Grow toward the nearer neighbour while the points fit.
    std::vector<Vector3> extra;
    bool right = hi + 1 < band.size() && (lo == 0 || band[hi + 1].x - band[hi].x <= band[lo].x - band[lo - 1].x);
    bool left = !right && lo > 0;
    if (!right && !left) break;
    if (right)
      Zigzag(band[hi], band[hi + 1], extra);
    else
      Zigzag(band[lo], band[lo - 1], extra);
    if (corners.size() + extra.size() > budget) break;
    if (right) {
      corners.insert(corners.end(), extra.begin(), extra.end());
      hi++;
    } else {
      // Walk the path from its new left end.
      std::vector<Vector3> rev(extra.rbegin(), extra.rend());
      rev.erase(rev.begin());
      rev.push_back(band[lo]);
      corners.insert(corners.begin(), rev.begin(), rev.end());
      corners.insert(corners.begin(), band[lo - 1]);
      lo--;
    }
  }
  path_.clear();
  for (Vector3 wp : corners) {
    Vector3 sp = cam->WorldToScreenPoint(wp);
    path_.push_back({sp.x, sp.y});
  }
  pathStep_ = 0;
  return true;
}

float Autoplay::Gaussian() {
  // splitmix64 and Box-Muller: the bot's own stream, so the game's random
  // draws are the same whichever player plays.
  auto next = [this] {
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  };
  double u = next(), v = next();
  return static_cast<float>(std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v));
}

bool Autoplay::ArcherReady() {
  PlayerManager* pm = Players();
  if (!pm || pm->playerList.empty()) return false;
  // An arrow of the last stroke that has flown is no longer in hand.
  std::erase_if(stroked_, [](const Ref<Arrow>& a) { return !a || a->isFlying(); });
  // Archers that died drawing never loose theirs.
  if (Time::frameCount() - strokedAt_ > 180) stroked_.clear();
  for (Player* p : pm->playerList) {
    if (!p->currArrow) return false;
    for (const Ref<Arrow>& a : stroked_)
      if (a == p->currArrow) return false;
  }
  return true;
}

bool Autoplay::PlanStroke() {
  PlayerManager* pm = Players();
  EnemyManager* em = Enemies();
  Camera* cam = Camera::main();
  if (!pm || !em || !cam || pm->playerList.empty()) return false;
  Vector3 archers = ArchersCentre(*pm);
  std::vector<Component*> units;
  for (Enemy* e : em->enemyList)
    if (!e->isDead && !e->object()->GetComponentInParent<Animal>()) units.push_back(e);
  for (Animal* a : em->animalList) units.push_back(a);
  if (units.empty()) return false;
  auto flat = [](Vector3 v) { return Vector3(v.x, 0, v.z); };
  size_t nearest = 0;
  for (size_t i = 1; i < units.size(); i++)
    if (Vector3::Distance(flat(units[i]->node()->position()), flat(archers)) <
        Vector3::Distance(flat(units[nearest]->node()->position()), flat(archers)))
      nearest = i;
  // The nearest unit's group: everything linked to it by short gaps.
  std::vector<Component*> group{units[nearest]};
  units.erase(units.begin() + static_cast<long>(nearest));
  for (size_t g = 0; g < group.size(); g++)
    for (size_t i = 0; i < units.size();)
      if (Vector3::Distance(flat(units[i]->node()->position()), flat(group[g]->node()->position())) < kGroupLink) {
        group.push_back(units[i]);
        units.erase(units.begin() + static_cast<long>(i));
      } else {
        i++;
      }
  Vector3 centre, velocity;
  for (Component* c : group) {
    centre += flat(c->node()->position());
    auto* agent = c->GetComponent<NavMeshAgent>();
    if (agent && agent->isActiveAndEnabled()) velocity += flat(agent->velocity());
  }
  centre = centre / static_cast<float>(group.size());
  velocity = velocity / static_cast<float>(group.size());
  // A group that stands still is taken to be coming at the archers.
  Vector3 travel = velocity.Magnitude() > 0.5f ? velocity : flat(archers) - centre;
  if (travel.Magnitude() < 1e-3f) travel = Vector3(0, 0, -1);
  travel = travel.Normalized();
  Vector3 across(-travel.z, 0, travel.x);
  if (across.x < 0) across = across * -1.0f;  // drawn from left to right
  Vector3 mid = centre + lead_ + Vector3(Gaussian() * kAimNoise, 0, Gaussian() * kAimNoise);
  float length = static_cast<float>(pm->playerList.size());
  Vector3 from = mid - across * (length / 2), to = mid + across * (length / 2);
  from.y = to.y = 0.05f;
  path_.clear();
  for (int k = 0; k <= kStrokeFrames; k++) {
    Vector3 sp = cam->WorldToScreenPoint(from + (to - from) * (static_cast<float>(k) / kStrokeFrames));
    path_.push_back({sp.x, sp.y});
  }
  group_.assign(group.begin(), group.end());
  pathStep_ = 0;
  return true;
}

void Autoplay::WatchVolleys() {
  for (auto v = pending_.begin(); v != pending_.end();) {
    bool flying = false;
    Vector3 landed;
    int count = 0;
    for (const Ref<Arrow>& a : v->arrows) {
      if (!a) continue;
      flying = flying || a->isFlying();
      landed += a->target;
      count++;
    }
    v->seenFlying = v->seenFlying || flying;
    bool over = v->seenFlying && !flying;
    if (!over && Time::frameCount() - v->firedAt < 60 * 4) {
      ++v;
      continue;
    }
    // Where the group stands now, against where the arrows came down.
    Vector3 centre;
    int alive = 0;
    for (const Ref<Component>& c : v->group) {
      if (!c) continue;
      auto* e = dynamic_cast<Enemy*>(c.get());
      auto* a = dynamic_cast<Animal*>(c.get());
      if ((e && e->isDead) || (a && a->isDead)) continue;
      centre += c->node()->position();
      alive++;
    }
    if (over && alive > 0 && count > 0) {
      Vector3 miss = centre / static_cast<float>(alive) - landed / static_cast<float>(count);
      miss.y = 0;
      lead_ += miss * kLeadLearning;
    }
    v = pending_.erase(v);
  }
}

void Autoplay::CountArrowsAndKills() {
  PlayerManager* pm = Players();
  if (!pm) return;
  std::vector<const void*> now;
  for (Player* p : pm->playerList)
    if (p->currArrow) now.push_back(p);
  // An archer that held an arrow and now does not, still alive, has loosed it.
  for (const void* was : armed_)
    if (std::find(now.begin(), now.end(), was) == now.end())
      for (Player* p : pm->playerList)
        if (p == was && !p->isDead) arrows_++;
  armed_ = now;
}

void Autoplay::EndLevel(const char* result) {
  LevelResult r;
  r.level = level_;
  r.result = result;
  r.frames = Time::frameCount() - levelStartFrame_;
  r.arrows = arrows_;
  r.kills = startUnits_ - LivingEnemies();
  results_.push_back(r);
}

void Autoplay::BeforeFrame() {
  if (done()) return;
  // A new scene load starts a new level.
  if (Scene::loadCount() != loadSeen_) {
    loadSeen_ = Scene::loadCount();
    phase_ = Phase::Start;
    levelStartFrame_ = Time::frameCount();
    level_ = GameController::Level;
    startUnits_ = LivingEnemies();
    arrows_ = 0;
    armed_.clear();
    waitFrames_ = 10;
    lead_ = Vector3();
    pending_.clear();
    stroked_.clear();
    group_.clear();
    reactFrames_ = -1;
  }
  CountArrowsAndKills();
  WatchVolleys();
  if (phase_ != Phase::Ended && phase_ != Phase::Tapping) {
    if (GameController::IsCompleted() || GameController::IsGameOver()) {
      EndLevel(GameController::IsCompleted() ? "won" : "lost");
      phase_ = Phase::Ended;
      waitFrames_ = 45;
      if (done()) return;
    } else if (Time::frameCount() - levelStartFrame_ > kLevelFrameLimit) {
      EndLevel("timeout");
      Input::FeedKey(Key::R);
      phase_ = Phase::Ended;
      waitFrames_ = 1000000;  // the reload starts the next level
      return;
    }
  }
  if (waitFrames_ > 0) {
    waitFrames_--;
    return;
  }
  switch (phase_) {
    case Phase::Start:
      if (GameController::IsStarting()) {
        Vector2 p;
        if (FreeScreenPoint(p)) {
          Press(p);
          Release(p);
        }
        waitFrames_ = 5;
      } else if (GameController::IsPlaying()) {
        phase_ = Phase::WaitArmed;
      }
      break;
    case Phase::WaitArmed: {
      if (skill_ == Skill::Novice) {
        if (!ArcherReady()) {
          reactFrames_ = -1;
          break;
        }
        if (reactFrames_ < 0) reactFrames_ = kReactFrames;
        if (--reactFrames_ > 0) break;
        reactFrames_ = -1;
        if (PlanStroke()) {
          Press(path_[0] + Vector2(0, -4));
          phase_ = Phase::Drawing;
        }
        break;
      }
      PlayerManager* pm = Players();
      bool allArmed = pm && !pm->playerList.empty();
      if (pm)
        for (Player* p : pm->playerList) allArmed = allArmed && static_cast<bool>(p->currArrow);
      if (allArmed && PlanPath()) {
        Press(path_[0] + Vector2(0, -4));
        pathStep_ = 0;
        phase_ = Phase::Drawing;
      }
      break;
    }
    case Phase::Drawing:
      if (pathStep_ < path_.size()) {
        Input::FeedPointerMove(path_[pathStep_++]);
      } else {
        Release(path_.back());
        phase_ = Phase::WaitVolley;
        waitFrames_ = kFramesBetweenVolleys;
        if (skill_ == Skill::Novice) {
          Volley v;
          v.group = group_;
          v.firedAt = Time::frameCount();
          stroked_.clear();
          if (PlayerManager* pm = Players())
            for (Player* p : pm->playerList)
              if (p->currArrow) v.arrows.push_back(p->currArrow);
          stroked_ = v.arrows;
          strokedAt_ = v.firedAt;
          pending_.push_back(std::move(v));
          waitFrames_ = 1;
        }
      }
      break;
    case Phase::WaitVolley:
      phase_ = Phase::WaitArmed;
      break;
    case Phase::Ended: {
      // The panel's one button: the first visible one bound to Retry.
      for (Button* b : Scene::FindObjectsOfType<Button>()) {
        if (b->method != "Retry") continue;
        auto* rect = b->GetComponent<InterfaceRect>();
        if (!rect) continue;
        tapAt_ = rect->screenRect().center();
        Press(tapAt_);
        phase_ = Phase::Tapping;
        return;
      }
      Input::FeedKey(Key::R);  // no button on screen: the restart key
      waitFrames_ = 1000000;
      break;
    }
    case Phase::Tapping:
      Release(tapAt_);
      waitFrames_ = 1000000;  // until the reload
      break;
  }
}

std::string Autoplay::Summary() const {
  std::string out = std::string("player: ") + SkillName(skill_) + "\nlevel  result   frames  arrows  kills\n";
  int won = 0, lost = 0, retries = 0;
  for (size_t i = 0; i < results_.size(); i++) {
    const LevelResult& r = results_[i];
    // Another go at a level not won: the panel's retry.
    if (i > 0 && results_[i - 1].level == r.level && results_[i - 1].result != "won") retries++;
    char line[128];
    std::snprintf(line, sizeof line, "%5d  %-7s  %6lld  %6d  %5d\n", r.level, r.result.c_str(), r.frames, r.arrows,
                  r.kills);
    out += line;
    if (r.result == "won") won++;
    if (r.result == "lost") lost++;
  }
  char total[128];
  std::snprintf(total, sizeof total, "%s: %zu levels: %d won, %d lost, %zu timed out, %d retries\n", SkillName(skill_),
                results_.size(), won, lost, results_.size() - won - lost, retries);
  return out + total;
}

}  // namespace volley
