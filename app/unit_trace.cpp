/*
 * Works out where the units stand and what they are doing, and writes that as trace events every N
 * frames. AfterFrame asks Collect for the lines on those frames and calls just Follow on the
 * others. Two lists live on between frames: the archers, whose order gives their index, and the
 * units of the last collected frame, which are compared with the present ones to find the dead. A
 * scene load empties both.
 */
#include "unit_trace.h"

#include <algorithm>
#include <cmath>

#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "ragdoll/ragdoll_manager.h"
#include "shooting/arrow.h"
#include "shooting/player.h"
#include "units/animal.h"
#include "units/enemy.h"
#include "units/sword.h"

namespace volley {

namespace {
double Hundredths(float v) {
  double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
  return r == 0 ? 0.0 : r;  // no "-0.0"
}

// While the skeleton is loose the node stays where the fall began; the
// hips are where the body is.
Vector3 BodyPosition(Component* unit) {
  // The node's own position also serves during the blend back to animation, and when the unit has
  // no ragdoll or no hips bone.
  auto* rm = unit->GetComponent<RagdollManager>();
  if (rm && rm->state() != RagdollState::Animated && rm->state() != RagdollState::BlendToAnim) {
    auto* anim = unit->GetComponent<AnimationController>();
    if (Node* hips = anim ? anim->GetBone(HumanBone::Hips) : nullptr) return hips->position();
  }
  return unit->node()->position();
}

const char* EnemyState(Enemy* e) {
  auto* rm = e->GetComponent<RagdollManager>();
  RagdollState s = rm ? rm->state() : RagdollState::Animated;
  // Tested before riding, so a thrown rider reads "thrown" whatever its mount does.
  if (s == RagdollState::Ragdolled || s == RagdollState::WaitStablePosition) return "thrown";
  if (e->isRide) {
    Animal* mount = e->animal.get();
    // Off the saddle and not yet on its feet: the get-up.
    if (s == RagdollState::BlendToAnim || !mount || mount->rider.raw() != e) return "lying";
    return mount->engaged() ? "fighting" : "advancing";
  }
  return e->engaged() ? "fighting" : "advancing";
}

// The heavy soldier swings an axe; the two kinds share everything else.
const char* EnemyKind(Enemy* e) { return e->sword && e->sword->name() == "Axe" ? "heavy" : "soldier"; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void UnitTrace::Follow() {
  // Dropping `living_` with the old scene keeps its units from being reported dead in the new one.
  if (Scene::loadCount() != loadSeen_) {
    loadSeen_ = Scene::loadCount();
    archers_.clear();
    living_.clear();
  }
  // Archers carry no index of their own: their place in the first full list.
  PlayerManager* pm = Scene::FindObjectOfType<PlayerManager>();
  if (pm && archers_.empty())
    for (Player* p : pm->playerList) archers_.emplace_back(p);
}

// More than a query: it replaces `living_`, so a second call in the same frame repeats no "dead"
// line.
std::vector<UnitTrace::Line> UnitTrace::Collect() {
  Follow();
  std::vector<Line> lines;
  std::vector<Seen> now;
  PlayerManager* pm = Scene::FindObjectOfType<PlayerManager>();
  EnemyManager* em = Scene::FindObjectOfType<EnemyManager>();
  auto add = [&](Component* unit, Line line) {
    Vector3 p = BodyPosition(unit);
    line.x = p.x;
    line.z = p.z;
    now.push_back({Ref<Component>(unit), line});
    lines.push_back(line);
  };
  if (pm) {
    for (Player* p : pm->playerList) {
      auto at = std::find(archers_.begin(), archers_.end(), Ref<Component>(p));
      // An archer missing from the first list gets the next free index: after 20 archers, 0 to 19,
      // it is 20. Deaths remove nothing here, so the others keep their numbers.
      if (at == archers_.end()) at = archers_.insert(archers_.end(), Ref<Component>(p));
      add(p, {"archer", "player", static_cast<int>(at - archers_.begin()), 0, 0, "fighting"});
    }
  }
  if (em) {
    for (Enemy* e : em->enemyList) add(e, {EnemyKind(e), "enemy", e->prvIdx, 0, 0, EnemyState(e)});
    for (Animal* a : em->animalList)
      add(a, {Lower(a->name()), "enemy", a->prvIdx, 0, 0, a->engaged() ? "fighting" : "advancing"});
  }
  for (const Seen& was : living_) {
    bool still = std::any_of(now.begin(), now.end(), [&](const Seen& s) { return s.unit == was.unit; });
    if (still) continue;
    // The copy keeps kind, side and index even when the object is gone; the last traced position
    // then stands too.
    Line last = was.last;
    last.state = "dead";
    if (Component* c = was.unit.get()) {
      Vector3 p = BodyPosition(c);
      last.x = p.x;
      last.z = p.z;
    }
    lines.push_back(last);
  }
  living_ = std::move(now);
  int arrow = 0;
  for (Arrow* a : Scene::FindObjectsOfType<Arrow>()) {
    if (a->isFlying()) {
      Vector3 p = a->node()->position();
      lines.push_back({"arrow", "player", arrow, p.x, p.z, "flying"});
    }
    // Arrows not in flight count too: if just the first and third fly, their indexes are 0 and 2.
    arrow++;
  }
  return lines;
}

void UnitTrace::AfterFrame() {
  if (every_ <= 0 || Time::frameCount() % every_ != 0) {
    // Needed on silent frames as well, so that an archer who falls before the first written frame
    // still holds its place in the numbering.
    Follow();
    return;
  }
  for (const Line& l : Collect())
    Trace::Event("unit", {{"kind", l.kind},
                          {"side", l.side},
                          {"index", l.index},
                          {"x", Hundredths(l.x)},
                          {"z", Hundredths(l.z)},
                          {"state", l.state}});
}

}  // namespace volley
