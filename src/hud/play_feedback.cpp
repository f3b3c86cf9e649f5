/*
 * Turns reported deaths, explosions and loosed arrows into bursts, rising text, counters and
 * camera motion. The static calls go to the instance held in gCurrent and do nothing while it is
 * gone or inactive. Kill and Explosion take bursts from pools filled in BeforeFirstFrame and set
 * countdowns. EveryFrame runs those countdowns and writes the summed motion to the main camera's
 * draw offset.
 */
#include "hud/play_feedback.h"

#include <cmath>

#include "flow/game_controller.h"
#include "hud/burst_effect.h"
#include "hud/plus_point_script.h"
#include "platform/core/fields.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"

namespace volley {

namespace {
Ref<PlayFeedback> gCurrent;
constexpr float kBodyHeight = 2;  // the "+1" rises from above the head
}  // namespace

VOLLEY_REGISTER(PlayFeedback) {
  t.Field("hitBurst", &PlayFeedback::hitBurst);
  t.Field("blastBurst", &PlayFeedback::blastBurst);
  t.Field("hitCount", &PlayFeedback::hitCount);
  t.Field("blastCount", &PlayFeedback::blastCount);
  t.Field("lastKillSize", &PlayFeedback::lastKillSize);
  t.Field("punch", &PlayFeedback::punch);
  t.Field("punchTime", &PlayFeedback::punchTime);
  t.Field("shake", &PlayFeedback::shake);
  t.Field("shakeTime", &PlayFeedback::shakeTime);
  t.Field("riseText", &PlayFeedback::riseText);
}

void PlayFeedback::Validate(FieldErrors& errors) const {
  if (!hitBurst || !hitBurst->GetComponent<BurstEffect>())
    errors.Fail("hitBurst", "a template with a BurstEffect, such as \"effects/kill_burst.json\"");
  if (!blastBurst || !blastBurst->GetComponent<BurstEffect>())
    errors.Fail("blastBurst", "a template with a BurstEffect, such as \"effects/blast_burst.json\"");
  if (hitCount < 1 || hitCount > 256) errors.Fail("hitCount", "a whole number from 1 to 256");
  if (blastCount < 1 || blastCount > 64) errors.Fail("blastCount", "a whole number from 1 to 64");
}

// A later instance replaces an earlier one, so the static calls reach the one created last.
void PlayFeedback::Create() { gCurrent = Ref<PlayFeedback>(this); }

PlayFeedback* PlayFeedback::current() {
  PlayFeedback* f = gCurrent.get();
  return f && f->isActiveAndEnabled() ? f : nullptr;
}

void PlayFeedback::BeforeFirstFrame() {
  MakePool(hitBurst, hitCount, hits_);
  MakePool(blastBurst, blastCount, blasts_);
  plus_ = Ref<PlusPointScript>(Scene::FindObjectOfType<PlusPointScript>());
}

void PlayFeedback::MakePool(const Ref<SceneObject>& from, int count, std::vector<BurstEffect*>& pool) {
  // Without a template the pool stays empty and Next returns none, so events still count but show
  // no burst.
  if (!from) return;
  for (int i = 0; i < count; i++) {
    SceneObject* o = Scene::Instantiate(from.get(), node());
    o->SetActive(false);
    if (auto* b = o->GetComponent<BurstEffect>()) {
      b->Prepare();
      pool.push_back(b);
    }
  }
}

BurstEffect* PlayFeedback::Next(std::vector<BurstEffect*>& pool, size_t& cursor) {
  if (pool.empty()) return nullptr;
  // The oldest burst gives way when more play at once than were made.
  BurstEffect* b = pool[cursor];
  // With 12 bursts the cursor runs from 0 to 11 and back to 0, so the one handed out is the one
  // used longest ago, finished or not.
  cursor = (cursor + 1) % pool.size();
  return b;
}

void PlayFeedback::Kill(Vector3 at, bool enemySide) {
  PlayFeedback* f = current();
  if (!f) return;
  // The death that empties the field has already ended the level.
  bool last = enemySide && GameController::IsCompleted();
  // Counted before the effects, so the total does not depend on a burst or a text being there.
  if (enemySide) f->kills_++;
  if (BurstEffect* b = f->Next(f->hits_, f->hitCursor_)) b->Play(at, last ? f->lastKillSize : 1);
  // The winning kill has its big burst instead: the panel it opens has no room for a "+1".
  if (enemySide && !last && f->plus_ && !f->riseText.empty())
    f->plus_->PlayRiseString(at + Vector3(0, kBodyHeight, 0), f->riseText);
  if (last) f->punchLeft_ = f->punchTime;
}

void PlayFeedback::Explosion(Vector3 at) {
  PlayFeedback* f = current();
  if (!f) return;
  if (BurstEffect* b = f->Next(f->blasts_, f->blastCursor_)) b->Play(at, 1);
  // An explosion during a shake restarts it at full strength instead of adding to it.
  f->shakeLeft_ = f->shakeTime;
  f->shakeAge_ = 0;
}

void PlayFeedback::ArrowLoosed() {
  if (PlayFeedback* f = current()) f->arrows_++;
}

void PlayFeedback::EveryFrame() {
  // Texts still rising when a panel opens would cross its lines.
  bool playing = GameController::IsPlaying();
  // Acts only on the frame where play stops, not on each frame after it.
  if (wasPlaying_ && !playing && plus_) plus_->Cut();
  wasPlaying_ = playing;
  float dt = Time::deltaTime();
  Camera* cam = Camera::main();
  Vector3 o;
  if (punchLeft_ > 0 && punchTime > 0) {
    float u = punchLeft_ / punchTime;  // 1 at the kill, 0 when settled
    // Squaring u makes the picture settle gently: halfway through, u is 0.5 and the default push
    // is 1.2 * 0.25 = 0.3 units.
    if (cam) o = o + cam->node()->forward() * (punch * u * u);
    punchLeft_ -= dt;
  }
  if (shakeLeft_ > 0 && shakeTime > 0) {
    float u = shakeLeft_ / shakeTime;
    float a = shake * u;
    // The strength fades in a straight line, and the differing rates keep the three axes from
    // moving in step.
    o = o +
        Vector3(a * std::sin(shakeAge_ * 67), a * 0.6f * std::sin(shakeAge_ * 53 + 1), a * std::cos(shakeAge_ * 41));
    shakeAge_ += dt;
    shakeLeft_ -= dt;
  }
  offset_ = o;
  // Written on frames without motion too, so the camera returns to rest once both countdowns run
  // out.
  if (cam) cam->drawOffset = o;
}

void PlayFeedback::PlayingBursts(std::vector<const BurstEffect*>& out) const {
  out.clear();
  for (const BurstEffect* b : hits_)
    if (b->playing()) out.push_back(b);
  for (const BurstEffect* b : blasts_)
    if (b->playing()) out.push_back(b);
}

}  // namespace volley
