#include "platform/audio/audio.h"

#include <algorithm>

#include "platform/audio/audio_server.h"
#include "platform/core/node.h"
#include "platform/render/camera.h"

namespace volley {

namespace {

// Nearer than this, a sound is at its full volume.
constexpr float kNear = 15.0f;
// Each this many units beyond kNear adds the sound's volume once more to
// the divisor: half at kNear + kFalloff, a third at twice that.
constexpr float kFalloff = 45.0f;
// Hard left and right sound odd on a phone's speakers.
constexpr float kPanWidth = 0.75f;

AudioServer* Service() {
  Engine* e = Engine::Get();
  return e ? e->GetServer<AudioServer>() : nullptr;
}

}  // namespace

void Audio::Play(const char* name, float volume, float pitch, float pan) {
  if (AudioServer* s = Service()) s->Play(name, volume, pitch, pan);
}

void Audio::PlayAt(const char* name, Vector3 where, float volume, float pitch) {
  AudioServer* s = Service();
  if (!s || s->silent()) return;
  s->Play(name, volume * GainAt(where), pitch, PanAt(where));
}

float Audio::PanAt(Vector3 where) {
  Camera* cam = Camera::main();
  if (!cam) return 0;
  Vector3 v = cam->WorldToViewportPoint(where);
  if (v.z <= 0) return 0;
  return std::clamp(v.x * 2.0f - 1.0f, -1.0f, 1.0f) * kPanWidth;
}

float Audio::GainAt(Vector3 where) {
  Camera* cam = Camera::main();
  if (!cam) return 1;
  float d = (where - cam->node()->position()).Magnitude();
  return 1.0f / (1.0f + std::max(0.0f, d - kNear) / kFalloff);
}

bool Audio::Listed(const std::string& name) {
  AudioServer* s = Service();
  return !s || s->Listed(name);
}

void Audio::SetAmbience(const char* name) {
  if (AudioServer* s = Service()) s->SetAmbience(name);
}

bool Audio::enabled() {
  AudioServer* s = Service();
  return s ? s->enabled() : true;
}

void Audio::SetEnabled(bool on) {
  if (AudioServer* s = Service()) s->SetEnabled(on);
}

bool Audio::silent() {
  AudioServer* s = Service();
  return !s || s->silent();
}

int Audio::voicesPlaying() {
  AudioServer* s = Service();
  return s ? s->voicesPlaying() : 0;
}

}  // namespace volley
