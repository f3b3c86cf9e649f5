// Particle systems for the effects (a hit burst, an explosion): simulated in
// the frame after animation, headless too, from the global Random so a seed
// gives the same particles; drawn as camera-facing quads by the
// ParticleSystemRenderer on the same object.
//
// Content: { "type": "ParticleSystem",
//   "main": { "duration": 1, "loop": false, "startLifetime": [0.3, 0.6],
//             "startSpeed": 4, "startSize": 0.2, "startColor": "#FFD080",
//             "endColor": [1, 1, 1, 0], "gravityModifier": 1, "playOnAwake": true,
//             "maxParticles": 1000 },
//   "emission": { "rateOverTime": 0, "bursts": [ { "time": 0, "count": 20 } ] },
//   "shape": { "shape": "sphere" | "hemisphere" | "cone", "radius": 0.2, "angle": 25 },
//   "trails": { "enabled": false, "lifetime": 0.1, "widthOverTrail": 0.5 } }
// Ranges are a number or [min, max].
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/field_traits.h"

namespace volley {

struct FloatRange {
  float min = 0, max = 0;
  FloatRange() = default;
  FloatRange(float v) : min(v), max(v) {}
  FloatRange(float a, float b) : min(a), max(b) {}
  float Pick() const;  // Random::Range(min, max)
};
template <>
struct FieldTraits<FloatRange> {
  static constexpr const char* kName = "number or [min, max]";
  static void Load(FloatRange& out, LoadContext& c);
  static void Remap(FloatRange&, const RemapTable&) {}
};

enum class EmitShape { Sphere, Hemisphere, Cone };
const std::vector<std::pair<const char*, EmitShape>>& EnumNames(EmitShape*);

struct Burst {
  float time = 0;
  int count = 10;
  static void Describe(RecordBuilder<Burst>& b);
};

struct MainSettings {
  float duration = 1;
  bool loop = false;
  FloatRange startLifetime{1};
  FloatRange startSpeed{5};
  FloatRange startSize{0.2f};
  Color startColor = Color::White();
  Color endColor{-1, -1, -1, -1};  // unset: the start colour fading out
  float gravityModifier = 0;
  bool playOnAwake = true;
  int maxParticles = 1000;
  static void Describe(RecordBuilder<MainSettings>& b);
};
struct EmissionSettings {
  bool enabled = true;
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  static void Describe(RecordBuilder<EmissionSettings>& b);
};
struct ShapeSettings {
  bool enabled = true;
  EmitShape shape = EmitShape::Cone;
  float radius = 1;
  float angle = 25;  // cone half-angle, degrees
  static void Describe(RecordBuilder<ShapeSettings>& b);
};
struct TrailSettings {
  bool enabled = false;
  float lifetime = 0.2f;        // streak length in seconds of travel
  float widthOverTrail = 0.5f;  // times the particle's size
  static void Describe(RecordBuilder<TrailSettings>& b);
};

class ParticleSystem;

// Module handles: small values holding only their system.
struct MainModule {
  ParticleSystem* system = nullptr;
  float duration() const;
  void SetDuration(float d);
  bool loop() const;
  void SetLoop(bool l);
  Color startColor() const;
  void SetStartColor(Color c);
  FloatRange startLifetime() const;
  void SetStartLifetime(FloatRange r);
  FloatRange startSpeed() const;
  void SetStartSpeed(FloatRange r);
  FloatRange startSize() const;
  void SetStartSize(FloatRange r);
  float gravityModifier() const;
  void SetGravityModifier(float g);
};
struct EmissionModule {
  ParticleSystem* system = nullptr;
  bool enabled() const;
  void SetEnabled(bool e);
  float rateOverTime() const;
  void SetRateOverTime(float r);
};
struct ShapeModule {
  ParticleSystem* system = nullptr;
  bool enabled() const;
  void SetEnabled(bool e);
  float radius() const;
  void SetRadius(float r);
  float angle() const;
  void SetAngle(float a);
};
struct TrailModule {
  ParticleSystem* system = nullptr;
  bool enabled() const;
  void SetEnabled(bool e);
};

struct Particle {
  Vector3 position;
  Vector3 velocity;
  float size = 0;
  float age = 0;
  float lifetime = 1;
  Color color;  // current, after fading
  Color startColor;
};

class ParticleSystem : public Component {
  VOLLEY_COMPONENT(ParticleSystem)
 public:
  MainSettings mainSettings;          // "main"
  EmissionSettings emissionSettings;  // "emission"
  ShapeSettings shapeSettings;        // "shape"
  TrailSettings trailSettings;        // "trails"

  MainModule main() { return {this}; }
  EmissionModule emission() { return {this}; }
  ShapeModule shape() { return {this}; }
  TrailModule trails() { return {this}; }

  void Play();
  // Stops emitting; living particles play out.
  void Stop();
  void Clear() { particles_.clear(); }
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_; }
  // Playing, or particles still alive.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  float playTime() const { return playTime_; }
  // Advances by dt seconds: emits, moves and retires particles.
  void Simulate(float dt);
  // Emits n particles at once (ignores the emission module).
  void Emit(int n);

  // Playing on awake restarts whenever the object becomes active.
  void OnEnabled() override;
  void AfterAnimation() override;
  void Validate(FieldErrors& errors) const override;

 private:
  void EmitOne();
  bool playing_ = false;
  float playTime_ = 0;
  float rateAccumulator_ = 0;
  size_t nextBurst_ = 0;
  std::vector<Particle> particles_;
};

}  // namespace volley
