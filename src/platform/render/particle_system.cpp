/*
 * Simulates particles on the CPU and loads, checks and exposes their settings. AfterAnimation
 * hands the frame's time to Simulate, which ages, moves and recolours the living particles, drops
 * the expired ones and then, while playing, adds new ones through Emit and EmitOne. Play and Stop
 * switch emission only, and playTime_, nextBurst_ and rateAccumulator_ carry the place in the
 * current cycle from frame to frame. The renderer's part here is to derive bounds from the living
 * particles.
 */
#include "platform/render/particle_system.h"
#include "platform/render/particle_system_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/load_context.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace volley {

// An equal pair returns without drawing from Random, so fixed values do not advance the shared
// random sequence.
float FloatRange::Pick() const { return min == max ? min : Random::Range(min, max); }

void FieldTraits<FloatRange>::Load(FloatRange& out, LoadContext& c) {
  // Reports through the context it is given, so a bad element of a pair is reported at its own
  // index rather than at the whole array.
  auto num = [&](const Json& v, LoadContext& at) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) at.Fail("a finite number");
    return v.get<float>();
  };
  if (c.value->is_number()) {
    out = FloatRange(num(*c.value, c));
    return;
  }
  if (!c.value->is_array() || c.value->size() != 2) c.Fail("a number or a range [min, max]");
  LoadContext a = c.Child((*c.value)[0], 0), b = c.Child((*c.value)[1], 1);
  out = FloatRange(num((*c.value)[0], a), num((*c.value)[1], b));
  if (out.min > out.max) c.Fail("a range [min, max] with min not above max");
}

// The pointer argument is unused; its type alone selects the overload for this enum.
const std::vector<std::pair<const char*, EmitShape>>& EnumNames(EmitShape*) {
  static const std::vector<std::pair<const char*, EmitShape>> names = {
      {"sphere", EmitShape::Sphere}, {"hemisphere", EmitShape::Hemisphere}, {"cone", EmitShape::Cone}};
  return names;
}

void Burst::Describe(RecordBuilder<Burst>& b) { b.Field("time", &Burst::time).Field("count", &Burst::count); }
void MainSettings::Describe(RecordBuilder<MainSettings>& b) {
  b.Field("duration", &MainSettings::duration)
      .Field("loop", &MainSettings::loop)
      .Field("startLifetime", &MainSettings::startLifetime)
      .Field("startSpeed", &MainSettings::startSpeed)
      .Field("startSize", &MainSettings::startSize)
      .Field("startColor", &MainSettings::startColor)
      .Field("endColor", &MainSettings::endColor)
      .Field("gravityModifier", &MainSettings::gravityModifier)
      .Field("playOnAwake", &MainSettings::playOnAwake)
      .Field("maxParticles", &MainSettings::maxParticles);
}
void EmissionSettings::Describe(RecordBuilder<EmissionSettings>& b) {
  b.Field("enabled", &EmissionSettings::enabled)
      .Field("rateOverTime", &EmissionSettings::rateOverTime)
      .Field("bursts", &EmissionSettings::bursts);
}
void ShapeSettings::Describe(RecordBuilder<ShapeSettings>& b) {
  b.Field("enabled", &ShapeSettings::enabled)
      .Field("shape", &ShapeSettings::shape)
      .Field("radius", &ShapeSettings::radius)
      .Field("angle", &ShapeSettings::angle);
}
void TrailSettings::Describe(RecordBuilder<TrailSettings>& b) {
  b.Field("enabled", &TrailSettings::enabled)
      .Field("lifetime", &TrailSettings::lifetime)
      .Field("widthOverTrail", &TrailSettings::widthOverTrail);
}

// A handle holds a bare pointer, so it must not outlive its system. Setters write straight into
// the settings without running Validate; new start values reach only particles emitted afterwards,
// while gravity also acts on those already alive.
float MainModule::duration() const { return system->mainSettings.duration; }
void MainModule::SetDuration(float d) { system->mainSettings.duration = d; }
bool MainModule::loop() const { return system->mainSettings.loop; }
void MainModule::SetLoop(bool l) { system->mainSettings.loop = l; }
Color MainModule::startColor() const { return system->mainSettings.startColor; }
void MainModule::SetStartColor(Color c) { system->mainSettings.startColor = c; }
FloatRange MainModule::startLifetime() const { return system->mainSettings.startLifetime; }
void MainModule::SetStartLifetime(FloatRange r) { system->mainSettings.startLifetime = r; }
FloatRange MainModule::startSpeed() const { return system->mainSettings.startSpeed; }
void MainModule::SetStartSpeed(FloatRange r) { system->mainSettings.startSpeed = r; }
FloatRange MainModule::startSize() const { return system->mainSettings.startSize; }
void MainModule::SetStartSize(FloatRange r) { system->mainSettings.startSize = r; }
float MainModule::gravityModifier() const { return system->mainSettings.gravityModifier; }
void MainModule::SetGravityModifier(float g) { system->mainSettings.gravityModifier = g; }
bool EmissionModule::enabled() const { return system->emissionSettings.enabled; }
void EmissionModule::SetEnabled(bool e) { system->emissionSettings.enabled = e; }
float EmissionModule::rateOverTime() const { return system->emissionSettings.rateOverTime; }
void EmissionModule::SetRateOverTime(float r) { system->emissionSettings.rateOverTime = r; }
bool ShapeModule::enabled() const { return system->shapeSettings.enabled; }
void ShapeModule::SetEnabled(bool e) { system->shapeSettings.enabled = e; }
float ShapeModule::radius() const { return system->shapeSettings.radius; }
void ShapeModule::SetRadius(float r) { system->shapeSettings.radius = r; }
float ShapeModule::angle() const { return system->shapeSettings.angle; }
void ShapeModule::SetAngle(float a) { system->shapeSettings.angle = a; }
bool TrailModule::enabled() const { return system->trailSettings.enabled; }
void TrailModule::SetEnabled(bool e) { system->trailSettings.enabled = e; }

// Calling this while already playing changes nothing. After Stop or a finished run it starts a new
// cycle from 0 and keeps the particles still alive.
void ParticleSystem::Play() {
  if (!playing_) {
    playTime_ = 0;
    nextBurst_ = 0;
    rateAccumulator_ = 0;
  }
  playing_ = true;
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::OnEnabled() {
  if (!mainSettings.playOnAwake) return;
  // Clearing the flag makes Play take its reset branch even if the system was in mid-cycle when it
  // was disabled.
  playing_ = false;
  Play();
}

void ParticleSystem::AfterAnimation() { Simulate(Time::deltaTime()); }

namespace {

// A uniform direction inside a cone of half-angle `deg` around +y.
Vector3 ConeDirection(float deg) {
  float cosMax = std::cos(std::clamp(deg, 0.0f, 180.0f) * kDeg2Rad);
  // Picking the cosine uniformly spreads directions evenly over the sphere's surface; picking the
  // angle uniformly would crowd them around +y. For 90 degrees c runs from 0 to 1, for 180 from -1
  // to 1.
  float c = Random::Range(cosMax, 1.0f);
  float s = std::sqrt(std::max(0.0f, 1 - c * c));
  float a = Random::Range(0.0f, 6.2831853f);
  return {s * std::cos(a), c, s * std::sin(a)};
}
}  // namespace

void ParticleSystem::EmitOne() {
  // At the limit a new particle is dropped, not queued. Emit goes through here too, so direct
  // calls obey the same limit.
  if (static_cast<int>(particles_.size()) >= std::max(0, mainSettings.maxParticles)) return;
  Particle p;
  // With the shape disabled, particles leave the node's exact position along its up axis.
  Vector3 dir{0, 1, 0};
  float radius = 0;
  if (shapeSettings.enabled) {
    switch (shapeSettings.shape) {
      case EmitShape::Sphere:
        dir = ConeDirection(180);
        break;
      case EmitShape::Hemisphere:
        dir = ConeDirection(90);
        break;
      case EmitShape::Cone:
        dir = ConeDirection(shapeSettings.angle);
        break;
    }
    radius = Random::Range(0.0f, std::max(0.0f, shapeSettings.radius));
  }
  // Shapes point along the node's up axis, in world space.
  Quaternion rot = node()->rotation();
  Vector3 worldDir = rot * dir;
  // A cone starts its particles on a flat disc: without y the offset has the length of the sine of
  // the angle, so at 25 degrees it reaches at most about 0.42 of the radius. The other shapes
  // start along the direction of flight.
  Vector3 offset = shapeSettings.shape == EmitShape::Cone ? rot * Vector3{dir.x, 0, dir.z} : worldDir;
  p.position = node()->position() + offset * radius;
  p.velocity = worldDir * mainSettings.startSpeed.Pick();
  p.size = mainSettings.startSize.Pick();
  // Simulate divides by the lifetime, so it must stay above 0.
  p.lifetime = std::max(1e-3f, mainSettings.startLifetime.Pick());
  p.startColor = p.color = mainSettings.startColor;
  particles_.push_back(p);
}

void ParticleSystem::Emit(int n) {
  for (int i = 0; i < n; i++) EmitOne();
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0) dt = 0;
  // Age and move the living first, so particles born now start at the emitter.
  const Vector3 gravity = Vector3{0, -9.81f, 0} * mainSettings.gravityModifier;
  // A negative red marks endColor as unset. Then only alpha fades: a start alpha of 0.8 is 0.4
  // halfway through the lifetime.
  bool fadeTo = mainSettings.endColor.r >= 0;
  for (auto& p : particles_) {
    p.age += dt;
    // Velocity changes before position, so a step moves at its new speed: from rest, with
    // gravityModifier 1 and dt 0.1, the particle reaches -0.981 and falls 0.0981.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    float f = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    if (fadeTo) {
      p.color = Color::Lerp(p.startColor, mainSettings.endColor, f);
    } else {
      p.color = p.startColor;
      p.color.a = p.startColor.a * (1 - f);
    }
  }
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
      particles_.end());
  if (!playing_) return;

  // The loop below ends by subtracting the duration from the time left, so the duration must be
  // above 0.
  float duration = std::max(1e-3f, mainSettings.duration);
  float from = playTime_, to = playTime_ + dt;
  // Bursts and the steady rate, cycle by cycle when looping.
  while (true) {
    // Each pass covers one cycle's share of the step. With duration 1, playTime_ 0.9 and dt 0.3,
    // the first pass covers 0.9 to 1; when looping, a second covers 0 to 0.2 and playTime_ ends at
    // 0.2.
    float cycleEnd = std::min(to, duration);
    if (emissionSettings.enabled) {
      // Bursts fire in list order and each waits for the one before it, so the list needs
      // ascending times. While emission is disabled the index stands still, and enabling it later
      // in the same cycle fires the overdue bursts at once.
      while (nextBurst_ < emissionSettings.bursts.size() && emissionSettings.bursts[nextBurst_].time <= cycleEnd) {
        Emit(std::max(0, emissionSettings.bursts[nextBurst_].count));
        nextBurst_++;
      }
      // The fraction is carried over, so low rates still emit: 10 per second at dt 0.016 adds 0.16
      // a frame, and the seventh frame reaches 1.12, emits one and keeps 0.12.
      rateAccumulator_ += std::max(0.0f, emissionSettings.rateOverTime) * (cycleEnd - from);
      int n = static_cast<int>(rateAccumulator_);
      rateAccumulator_ -= static_cast<float>(n);
      Emit(n);
    }
    if (to < duration) {
      playTime_ = to;
      break;
    }
    if (!mainSettings.loop) {
      playTime_ = duration;
      playing_ = false;
      break;
    }
    from = 0;
    to -= duration;
    nextBurst_ = 0;
    // The step ended exactly on the cycle's end. A burst at time 0 of the next cycle then fires in
    // the next Simulate.
    if (to <= 0) {
      playTime_ = 0;
      break;
    }
  }
}

void ParticleSystem::Validate(FieldErrors& e) const {
  // Written as a negation so that NaN fails as well.
  if (!(mainSettings.duration > 0)) e.Fail("main.duration", "a duration in seconds above 0");
  // Checking min is enough for loaded ranges, since loading rejects a min above max.
  if (mainSettings.startLifetime.min <= 0) e.Fail("main.startLifetime", "lifetimes above 0 seconds");
  if (mainSettings.maxParticles < 0 || mainSettings.maxParticles > 100000)
    e.Fail("main.maxParticles", "a count from 0 to 100000");
  if (emissionSettings.rateOverTime < 0) e.Fail("emission.rateOverTime", "a rate of 0 or more");
  for (auto& b : emissionSettings.bursts)
    if (b.count < 0 || b.time < 0) e.Fail("emission.bursts", "bursts with a time and a count of 0 or more");
  if (shapeSettings.radius < 0) e.Fail("shape.radius", "a radius of 0 or more");
}

Bounds ParticleSystemRenderer::bounds() const {
  auto* ps = GetComponent<ParticleSystem>();
  // The box starts as a point at the node, so it includes the node even when the particles have
  // drifted away, and is that point alone without a system or particles.
  Bounds b(node()->position(), Vector3::Zero());
  if (!ps) return b;
  for (auto& p : ps->particles()) {
    b.Encapsulate(p.position - Vector3::One() * (p.size * 0.5f));
    b.Encapsulate(p.position + Vector3::One() * (p.size * 0.5f));
  }
  return b;
}

// These names are the content keys, and Validate spells its paths with them, as in
// "main.duration", so the two must change together.
VOLLEY_REGISTER(ParticleSystem) {
  t.Field("main", &ParticleSystem::mainSettings);
  t.Field("emission", &ParticleSystem::emissionSettings);
  t.Field("shape", &ParticleSystem::shapeSettings);
  t.Field("trails", &ParticleSystem::trailSettings);
}

VOLLEY_REGISTER(ParticleSystemRenderer) { t.Field("material", &ParticleSystemRenderer::materialField); }

}  // namespace volley
