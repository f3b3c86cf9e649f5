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
#include "shooting/player.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace {
// A level that has not ended after two minutes of play is restarted.
constexpr long long kLevelFrameLimit = 60 * 120;
constexpr int kFramesBetweenVolleys = 20;

PlayerManager* Players() { return Scene::FindObjectOfType<PlayerManager>(); }
EnemyManager* Enemies() { return Scene::FindObjectOfType<EnemyManager>(); }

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
  Vector3 archers;
  for (Player* p : pm->playerList) archers += p->node()->position();
  archers = archers / static_cast<float>(pm->playerList.size());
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
  }
  CountArrowsAndKills();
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
  std::string out = "level  result   frames  arrows  kills\n";
  int won = 0, lost = 0;
  for (const LevelResult& r : results_) {
    char line[128];
    std::snprintf(line, sizeof line, "%5d  %-7s  %6lld  %6d  %5d\n", r.level, r.result.c_str(), r.frames, r.arrows,
                  r.kills);
    out += line;
    if (r.result == "won") won++;
    if (r.result == "lost") lost++;
  }
  char total[128];
  std::snprintf(total, sizeof total, "%zu levels: %d won, %d lost, %zu timed out\n", results_.size(), won, lost,
                results_.size() - won - lost);
  return out + total;
}
