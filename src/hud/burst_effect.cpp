/*
 * Animates a burst made of child nodes, sorted into four kinds by the start of their names. The
 * first Play records how the parts look at rest; every Play resets the age and shows the object,
 * and EveryFrame ages it until duration and then hides it, ready for another Play. Pose works out
 * each part from its rest values and the age, not from the previous frame, so replays do not
 * drift.
 */
#include "hud/burst_effect.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/core/fields.h"
#include "platform/core/time.h"
#include "platform/render/renderer.h"

namespace volley {

VOLLEY_REGISTER(BurstEffect) {
  t.Field("duration", &BurstEffect::duration);
  t.Field("centre", &BurstEffect::centre);
  t.Field("flashTime", &BurstEffect::flashTime);
  t.Field("flashGrowth", &BurstEffect::flashGrowth);
  t.Field("sparkSpeed", &BurstEffect::sparkSpeed);
  t.Field("gravity", &BurstEffect::gravity);
  t.Field("smokeRise", &BurstEffect::smokeRise);
  t.Field("smokeGrowth", &BurstEffect::smokeGrowth);
  t.Field("ringGrowth", &BurstEffect::ringGrowth);
}

// Children whose names match no prefix are skipped and keep their own look. A part without a
// renderer still moves and scales but cannot fade.
void BurstEffect::Prepare() {
  captured_ = true;
  parts_.clear();
  for (int i = 0; i < node()->childCount(); i++) {
    Node* n = node()->GetChild(i);
    std::string_view name = n->object()->name;
    Part p;
    if (name.rfind("Flash", 0) == 0)
      p.kind = Kind::Flash;
    else if (name.rfind("Spark", 0) == 0)
      p.kind = Kind::Spark;
    else if (name.rfind("Smoke", 0) == 0)
      p.kind = Kind::Smoke;
    else if (name.rfind("Ring", 0) == 0)
      p.kind = Kind::Ring;
    else
      continue;
    p.node = n;
    p.rend = n->object()->GetComponent<Renderer>();
    p.restPos = n->localPosition();
    p.restScale = n->localScale();
    p.color = p.rend ? p.rend->drawColor() : Color::White();
    if (p.rend) p.rend->SetPropertyOverride("_Color", p.color);
    parts_.push_back(p);
  }
}

void BurstEffect::Play(Vector3 at, float size) {
  // The parts' renderers take their colours in their own creation moments,
  // after this component's, so the rest look is read later than Create.
  if (!captured_) Prepare();
  node()->SetPosition(at);
  age_ = 0;
  size_ = size;
  playing_ = true;
  // Posed before being shown, so the last look of an earlier burst does not appear for a frame.
  Pose();
  if (!object()->activeSelf()) object()->SetActive(true);
}

void BurstEffect::EveryFrame() {
  if (!playing_) return;
  age_ += Time::deltaTime();
  if (age_ >= duration) {
    playing_ = false;
    object()->SetActive(false);
    return;
  }
  Pose();
}

// Here t is the share of the duration that has passed, from 0 to 1, and a is the age in seconds. A
// duration of zero or less gives t = 1, which avoids the division.
void BurstEffect::Pose() {
  float t = duration > 0 ? Clamp01(age_ / duration) : 1;
  float a = age_;
  for (Part& p : parts_) {
    Vector3 pos = p.restPos * size_;
    Vector3 scale = p.restScale * size_;
    float alpha = p.color.a;
    switch (p.kind) {
      case Kind::Flash: {
        // The flash has its own shorter clock: with flashTime 0.25 it ends at a quarter of the
        // duration. At f = 0.5 the growth is already 0.75 done while the alpha is halved.
        float f = flashTime > 0 ? Clamp01(t / flashTime) : 1;
        scale = scale * Lerp(1, flashGrowth, 1 - (1 - f) * (1 - f));
        alpha *= 1 - f;
        break;
      }
      case Kind::Spark: {
        Vector3 dir = (p.restPos - centre).Normalized();
        // Straight flight away from the centre plus a fall of half gravity times the age squared;
        // the speed scales with the burst's size, the fall does not.
        pos = pos + dir * (sparkSpeed * size_ * a) + Vector3(0, -0.5f * gravity * a * a, 0);
        pos.y = std::max(pos.y, 0.05f);
        scale = scale * (1 - t);
        break;
      }
      case Kind::Smoke: {
        Vector3 out = p.restPos - centre;
        // Dropping the height keeps the outward drift level, so the climb comes from smokeRise
        // alone.
        out.y = 0;
        pos = pos + out.Normalized() * (0.6f * size_ * a) + Vector3(0, smokeRise * size_ * a, 0);
        scale = scale * Lerp(1, smokeGrowth, std::sqrt(t));
        alpha *= 1 - t * t;
        break;
      }
      case Kind::Ring: {
        // The square root makes the ring spread fast at first: at t = 0.25 half of the growth is
        // done, while the alpha has lost only a quarter.
        float g = Lerp(1, ringGrowth, std::sqrt(t));
        scale = {scale.x * g, scale.y, scale.z * g};
        alpha *= 1 - t;
        break;
      }
    }
    p.node->SetLocalPosition(pos);
    p.node->SetLocalScale(scale);
    if (p.rend) p.rend->SetPropertyOverride("_Color", Color(p.color.r, p.color.g, p.color.b, alpha));
  }
}

}  // namespace volley
