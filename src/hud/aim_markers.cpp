/*
 * Previews a stroke while it is drawn, then tracks the arrows it sent. ShowDrawing runs on each
 * held frame; on the release frame HideAim clears the preview and TakeVolley gives each held arrow
 * a target slot, which FollowTargets frees when the arrow is done. When the last slot is free, the
 * path fades out from its current tint. Slot k of targets_ belongs to marker k of targetNodes_, so
 * the two lists must grow together. Markers are hidden and reused, not destroyed.
 */
#include "hud/aim_markers.h"

#include <algorithm>

#include "flow/game_controller.h"
#include "level/player_manager.h"
#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/line_renderer.h"
#include "shooting/arrow.h"
#include "shooting/draw_manager.h"
#include "shooting/player.h"
#include "util/a.h"

namespace volley {

namespace {
constexpr float kLift = 0.02f;      // above the path's line
constexpr float kLapDrop = 0.004f;  // a bigger lap's ring lies under the smaller ones
}  // namespace

VOLLEY_REGISTER(AimMarkers) {
  t.Field("marker", &AimMarkers::marker);
  t.Field("targetMarker", &AimMarkers::targetMarker);
  t.Field("usedLine", &AimMarkers::usedLine);
  t.Field("lapGrowth", &AimMarkers::lapGrowth);
  t.Field("maxLaps", &AimMarkers::maxLaps);
  t.Field("fadeTime", &AimMarkers::fadeTime);
  t.Field("unreadyTint", &AimMarkers::unreadyTint);
  t.Field("failTint", &AimMarkers::failTint);
  // After the drawing, so a release frame sees the volley it made.
  t.ExecutionOrder(50);
}

void AimMarkers::Validate(FieldErrors& errors) const {
  if (!marker) errors.Fail("marker", "a marker template, such as \"effects/aim_marker.json\"");
  if (!targetMarker) errors.Fail("targetMarker", "a marker template, such as \"effects/target_marker.json\"");
  if (maxLaps < 0) errors.Fail("maxLaps", "a whole number, 0 or more");
  // With a fadeTime of 0 the fade would never run, and the used line would never be cleared.
  if (!(fadeTime > 0 && fadeTime <= 1)) errors.Fail("fadeTime", "seconds above 0, at most 1");
}

void AimMarkers::BeforeFirstFrame() {
  DM = Singleton<DrawManager>::Ins();
  PM = Singleton<PlayerManager>::Ins();
  // The roster never grows, so the markers are made here, once.
  for (size_t i = 0; i < PM->playerList.size(); i++) {
    MakeMarker(marker, aim_);
    MakeMarker(targetMarker, targetNodes_);
    targets_.emplace_back();
  }
  drawnLine_ = DM ? DM->GetComponent<LineRenderer>() : nullptr;
  // Read before the first SetTint, which multiplies this colour; read later, it could already
  // carry a tint.
  if (drawnLine_) drawnColor_ = drawnLine_->startColor;
  points_.reserve(128);
  toward_.reserve(128);
  if (usedLine) usedLine->positions.reserve(128);
}

void AimMarkers::EveryFrame() {
  if (!DM || !PM) return;
  bool playing = GameController::IsPlaying();
  if (playing && Input::PointerHeld() && !Input::PointerUp())
    ShowDrawing();
  else
    HideAim();
  if (playing && Input::PointerUp() && !DM->drawList.empty()) {
    // Nothing held an arrow: the stroke is spent, and shown so.
    awaitingLanding_ = TakeVolley() > 0;
    if (!awaitingLanding_) StartFade(failTint, fadeTime);
  }
  // Runs before the count below, so the fade starts in the same frame the last arrow lands.
  FollowTargets();
  if (awaitingLanding_ && shownTargetMarkers() == 0) {
    awaitingLanding_ = false;
    StartFade(tint_, fadeTime);
  }
  if (fadeLeft_ > 0) {
    fadeLeft_ -= Time::deltaTime();
    // The share of the fade still to go: 0.1 seconds left of 0.5 gives 0.2 of the starting alpha.
    // Overshooting the end gives 0, not a negative alpha.
    float u = fadeLeft_ > 0 ? fadeLeft_ / fadeSpan_ : 0;
    SetTint(Color(fadeFrom_.r, fadeFrom_.g, fadeFrom_.b, fadeFrom_.a * u));
    if (fadeLeft_ <= 0 && usedLine) usedLine->SetPositionCount(0);
  }
}

bool AimMarkers::SquadReady() const {
  for (const Player* p : PM->playerList)
    if (!p->isDead && p->currArrow) return true;
  return false;
}

// Keeps the starting colour apart from tint_, which SetTint overwrites, so each frame scales the
// original alpha instead of compounding the last result.
void AimMarkers::StartFade(Color from, float seconds) {
  fadeFrom_ = from;
  fadeLeft_ = fadeSpan_ = seconds;
  SetTint(from);
}

// The used line takes the tint as it is, while the drawn line multiplies it into its scene colour,
// so white restores that line exactly.
void AimMarkers::SetTint(Color c) {
  tint_ = c;
  if (usedLine) usedLine->SetColor(c);
  if (drawnLine_)
    drawnLine_->SetColor(Color(drawnColor_.r * c.r, drawnColor_.g * c.g, drawnColor_.b * c.b, drawnColor_.a * c.a));
}

// The copy becomes a child of this object and starts hidden. With no template it returns null and
// the pool stays as it was.
Node* AimMarkers::MakeMarker(const Ref<SceneObject>& from, std::vector<Node*>& pool) {
  if (!from) return nullptr;
  SceneObject* o = Scene::Instantiate(from.get(), node());
  o->SetActive(false);
  pool.push_back(o->node());
  return o->node();
}

// Example with lapGrowth 0.5 and maxLaps 2: lap 5 counts as 2, so the scale is 2 and the height is
// 0.02 - 0.008 = 0.012 above the point.
void AimMarkers::Place(Node* n, Vector3 at, int lap) {
  if (!n) return;
  lap = std::min(lap, maxLaps);
  float scale = 1 + lapGrowth * static_cast<float>(lap);
  n->SetPosition({at.x, at.y + kLift - kLapDrop * static_cast<float>(lap), at.z});
  n->SetLocalScale({scale, 1, scale});
  if (!n->object()->activeSelf()) n->object()->SetActive(true);
}

void AimMarkers::ShowDrawing() {
  const std::vector<Vector3>& drawn = DM->drawList;
  size_t n = PM->playerList.size();
  if (drawn.empty() || n == 0) {
    HideAim();
    if (usedLine) usedLine->SetPositionCount(0);
    return;
  }
  // A new stroke cancels a running fade and stops waiting for the last volley, whose target
  // markers still follow their arrows.
  fadeLeft_ = 0;
  awaitingLanding_ = false;
  bool ready = SquadReady();
  SetTint(ready ? Color::White() : unreadyTint);
  A::PntsSameDisBetPnts(drawn, DM->spacing(), points_, &toward_);
  size_t m = points_.size();
  // No arrow is held, so none would land: no landing points, only the grey path.
  if (!ready) {
    HideAim();
  } else {
    // Five archers on three points take points 0, 1, 2, 0, 1 with laps 0, 0, 0, 1, 1. The modulo
    // needs at least one resampled point.
    for (size_t i = 0; i < n; i++) {
      Node* mk = i < aim_.size() ? aim_[i] : MakeMarker(marker, aim_);
      Place(mk, points_[i % m], static_cast<int>(i / m));  // the lap: a wrapped archer's ring is bigger
    }
    for (size_t i = n; i < aim_.size(); i++)
      if (aim_[i]->object()->activeSelf()) aim_[i]->object()->SetActive(false);
    shownAim_ = static_cast<int>(n);
  }
  if (!usedLine) return;
  // The release hands out points 0 .. n-1; the path beyond the last of them stays dim.
  if (n >= m) {
    // Each point has an archer here, so the whole stroke is bright.
    usedLine->SetPositionCount(static_cast<int>(drawn.size()));
    for (size_t k = 0; k < drawn.size(); k++) usedLine->SetPosition(static_cast<int>(k), drawn[k]);
    return;
  }
  // The index of the drawn point that the last archer's point leads up to. If it is 4, the bright
  // line is drawn points 0 to 3 and then the archer's own point, five positions in all.
  int upTo = toward_[n - 1];
  usedLine->SetPositionCount(upTo + 1);
  for (int k = 0; k < upTo; k++) usedLine->SetPosition(k, drawn[static_cast<size_t>(k)]);
  usedLine->SetPosition(upTo, points_[n - 1]);
}

void AimMarkers::HideAim() {
  // Markers past shownAim_ are already hidden. The second bound matters when a missing template
  // left fewer markers than archers.
  for (int i = 0; i < shownAim_ && i < static_cast<int>(aim_.size()); i++) aim_[i]->object()->SetActive(false);
  shownAim_ = 0;
}

// Reads each arrow's target, so it must run after the drawing has set it. A return of 0 makes
// EveryFrame flash the path as failed.
int AimMarkers::TakeVolley() {
  int taken = 0;
  for (Player* p : PM->playerList) {
    Arrow* a = p->currArrow.get();
    if (!a) continue;
    // The list's size stands for no slot found. The arrow's own slot wins, then the first free
    // one, and only then is a new pair added.
    size_t slot = targets_.size();
    // A second release before the arrow has left moves its marker.
    for (size_t k = 0; k < targets_.size(); k++)
      if (targets_[k].used && targets_[k].arrow.get() == a) slot = k;
    for (size_t k = 0; k < targets_.size() && slot == targets_.size(); k++)
      if (!targets_[k].used) slot = k;
    if (slot == targets_.size()) {
      if (!MakeMarker(targetMarker, targetNodes_)) return taken;
      targets_.emplace_back();
    }
    targets_[slot] = Target{Ref<Arrow>(a), Ref<Player>(p), false, true};
    Place(targetNodes_[slot], a->target, 0);
    taken++;
  }
  return taken;
}

// An arrow that has not flown yet looks the same as one that has landed, and seenFlying tells them
// apart. A null or inactive arrow ends its marker at once.
void AimMarkers::FollowTargets() {
  for (size_t k = 0; k < targets_.size(); k++) {
    Target& t = targets_[k];
    if (!t.used) continue;
    Arrow* a = t.arrow.get();
    bool done = !a || !a->object()->activeInHierarchy();
    if (!done && a->isFlying()) t.seenFlying = true;
    // Landed or stuck once it has flown; never to fly if its archer fell first.
    if (!done && !a->isFlying()) done = t.seenFlying || !t.owner || t.owner->isDead;
    if (done) {
      // Frees the slot for TakeVolley to reuse; the marker itself stays in the list, only hidden.
      t = Target{};
      targetNodes_[k]->object()->SetActive(false);
      continue;
    }
    // The target is read again each frame, so the marker moves if the arrow's target does.
    Place(targetNodes_[k], a->target, 0);
  }
}

// An index outside the shown markers gives zero, which a marker at the origin would also give;
// check shownAimMarkers first.
Vector3 AimMarkers::aimMarkerPosition(int i) const {
  return i >= 0 && i < shownAim_ ? aim_[static_cast<size_t>(i)]->position() : Vector3::Zero();
}

float AimMarkers::aimMarkerScale(int i) const {
  return i >= 0 && i < shownAim_ ? aim_[static_cast<size_t>(i)]->localScale().x : 0;
}

int AimMarkers::shownTargetMarkers() const {
  int n = 0;
  for (const Target& t : targets_) n += t.used ? 1 : 0;
  return n;
}

void AimMarkers::TargetPositions(std::vector<Vector3>& out) const {
  out.clear();
  for (size_t k = 0; k < targets_.size(); k++)
    if (targets_[k].used) out.push_back(targetNodes_[k]->position());
}

}  // namespace volley
