/*
 * Keeps the points of lines and trails and works out the boxes that enclose them. A line holds
 * positions that callers set by index, while a trail samples its node in AfterAnimation, dropping
 * old points before it adds a new one. Trail points are stored oldest first, and both expiry and
 * the size cap rest on that order. Create must run before SetEmitting, since it overwrites the
 * emitting flag with the designer's field.
 */
#include "platform/render/line_renderer.h"

#include <algorithm>

#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace volley {

namespace {
// The flag is one static for the whole program, so after the first bad index no other renderer
// logs either.
void WarnIndex(const Component& c, int index, int count) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  Log::Warning("line renderer on '" + c.name() + "': position index " + std::to_string(index) + " outside 0.." +
               std::to_string(count - 1) + " ignored");
}

Bounds Enclose(int count, const std::function<Vector3(int)>& at, float pad) {
  Bounds b;
  if (count == 0) return b;
  b.center = at(0);
  for (int i = 1; i < count; i++) b.Encapsulate(at(i));
  b.extents += Vector3{pad, pad, pad};
  return b;
}
}  // namespace

void LineRenderer::SetPositionCount(int n) { positions.resize(static_cast<size_t>(std::max(0, n)), Vector3::Zero()); }

void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index < 0 || index >= positionCount()) return WarnIndex(*this, index, positionCount());
  positions[static_cast<size_t>(index)] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    WarnIndex(*this, index, positionCount());
    return Vector3::Zero();
  }
  return positions[static_cast<size_t>(index)];
}

Vector3 LineRenderer::WorldPosition(int index) const {
  Vector3 p = GetPosition(index);
  return useWorldSpace ? p : node()->TransformPoint(p);
}

Bounds LineRenderer::bounds() const {
  // Half the wider end is the reach to each side of the centre line: widths 0.1 and 0.3 with a
  // multiplier of 2 pad the box by 0.3.
  float w = std::max(startWidth, endWidth) * widthMultiplier * 0.5f;
  return Enclose(
      positionCount(), [this](int i) { return WorldPosition(i); }, w);
}

void LineRenderer::Validate(FieldErrors& e) const {
  if (startWidth < 0) e.Fail("startWidth", "a width of 0 or more");
  if (endWidth < 0) e.Fail("endWidth", "a width of 0 or more");
}

void TrailRenderer::Create() {
  Renderer::Create();
  emitting_ = emittingField;
}

void TrailRenderer::AfterAnimation() {
  float now = Time::time();
  while (!points_.empty() && now - points_.front().born >= time) points_.pop_front();
  // Ageing has already run by now, so a trail that stops emitting still fades out.
  if (!emitting_) return;
  Vector3 p = node()->position();
  // The newest point follows the node until it is far enough to keep.
  if (points_.size() >= 2 && Vector3::Distance(points_[points_.size() - 2].position, p) < minVertexDistance) {
    // With a minVertexDistance of 0.1 and steps of 0.04 from 0, the newest point slides to 0.08.
    // At 0.12 the gap to the point before it passes the limit, so 0.08 stays and 0.12 is added.
    points_.back() = {p, now};
    return;
  }
  // A resting node renews its last point instead of piling up copies of it.
  if (!points_.empty() && points_.back().position == p) {
    points_.back().born = now;
    return;
  }
  points_.push_back({p, now});
  // A trail never holds more than a few seconds of frames.
  while (points_.size() > 2048) points_.pop_front();
}

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) return Vector3::Zero();
  return points_[static_cast<size_t>(index)].position;
}

float TrailRenderer::PointLife(int index) const {
  // The test on time also guards the division below. With a time of 0.3, an age of 0.075 gives
  // 0.75.
  if (index < 0 || index >= positionCount() || time <= 0) return 0;
  float age = Time::time() - points_[static_cast<size_t>(index)].born;
  return std::clamp(1 - age / time, 0.0f, 1.0f);
}

Bounds TrailRenderer::bounds() const {
  float w = std::max(startWidth, endWidth) * widthMultiplier * 0.5f;
  return Enclose(
      positionCount(), [this](int i) { return GetPosition(i); }, w);
}

void TrailRenderer::Validate(FieldErrors& e) const {
  // Written as a negated comparison so that NaN fails too.
  if (!(time >= 0)) e.Fail("time", "a time in seconds of 0 or more");
  if (startWidth < 0) e.Fail("startWidth", "a width of 0 or more");
  if (minVertexDistance < 0) e.Fail("minVertexDistance", "a distance of 0 or more");
}

VOLLEY_REGISTER(LineRenderer) {
  t.Field("material", &LineRenderer::materialField);
  t.Field("positions", &LineRenderer::positions);
  t.Field("startWidth", &LineRenderer::startWidth);
  t.Field("endWidth", &LineRenderer::endWidth);
  t.Field("widthMultiplier", &LineRenderer::widthMultiplier);
  t.Field("startColor", &LineRenderer::startColor);
  t.Field("endColor", &LineRenderer::endColor);
  t.Field("useWorldSpace", &LineRenderer::useWorldSpace);
}

VOLLEY_REGISTER(TrailRenderer) {
  t.Field("material", &TrailRenderer::materialField);
  t.Field("time", &TrailRenderer::time);
  t.Field("startWidth", &TrailRenderer::startWidth);
  t.Field("endWidth", &TrailRenderer::endWidth);
  t.Field("widthMultiplier", &TrailRenderer::widthMultiplier);
  t.Field("startColor", &TrailRenderer::startColor);
  t.Field("endColor", &TrailRenderer::endColor);
  t.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
  t.Field("emitting", &TrailRenderer::emittingField);
}

}  // namespace volley
