#include "autoplay.h"

#include <algorithm>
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

bool Autoplay::PlanPath() {
  PlayerManager* pm = Players();
  EnemyManager* em = Enemies();
  Camera* cam = Camera::main();
  if (!pm || !em || !cam || pm->playerList.empty()) return false;
  Vector3 archers;
  for (Player* p : pm->playerList) archers += p->node()->position();
  archers = archers / static_cast<float>(pm->playerList.size());
  // The nearest enemy, led by how far it goes while the volley flies.
  Vector3 best;
  float bestDist = std::numeric_limits<float>::max();
  auto consider = [&](Node* n) {
    float d = Vector3::Distance(n->position(), archers);
    if (d < bestDist) {
      bestDist = d;
      best = n->position();
    }
  };
  for (Enemy* e : em->enemyList)
    if (!e->isDead) consider(e->node());
  for (Animal* a : em->animalList) consider(a->node());
  if (bestDist == std::numeric_limits<float>::max()) return false;
  float lead = std::clamp(bestDist / 30.0f + 0.6f, 0.0f, 2.0f);
  Vector3 towardArchers = (archers - best);
  towardArchers.y = 0;
  Vector3 aim = best + towardArchers.Normalized() * std::min(lead * 3.0f, bestDist * 0.5f);
  aim.y = 0.05f;
  // Across the line of advance, one unit per archer or so.
  float half = std::clamp(static_cast<float>(pm->playerList.size()) * 0.5f, 1.5f, 6.0f);
  path_.clear();
  const int steps = 8;
  for (int i = 0; i <= steps; i++) {
    Vector3 wp = aim + Vector3(-half + 2 * half * i / steps, 0, 0);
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
        Press(path_[0]);
        pathStep_ = 1;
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
