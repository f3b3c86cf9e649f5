/*
 * Plays particle effects frame by frame and checks that each switches its own object off once its
 * set duration has passed, however long its particles live. The manager tests build an effect in
 * code or load a shipped one, then step the game and read the object's active flag. The last two
 * tests check that a wrapper around a particle system writes through to it, and that a camera's
 * depth mode changes once a frame has run.
 */
#include <gtest/gtest.h>

#include "hud/depth_texture.h"
#include "hud/particle_manager.h"
#include "hud/particle_var.h"
#include "platform/core/content.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system_renderer.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class ParticleManagerTest : public EngineTest {
 protected:
  // The particles live 3 seconds and the tests use durations of 1 second at most, so an effect
  // that waited for its particles to die would miss the upper time limits.
  static ParticleSystem* Effect(SceneObject* o, float duration) {
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->mainSettings.duration = duration;
    ps->mainSettings.startLifetime = FloatRange(3);  // particles outlive the effect's duration
    ps->emissionSettings.rateOverTime = 0;
    ps->emissionSettings.bursts = {Burst{0, 20}};
    o->AddComponent<ParticleManager>();
    return ps;
  }
  // Seconds of game time from the first frame until `o` was switched off; -1 if it never was.
  float SecondsUntilOff(SceneObject* o, int maxFrames) {
    // One frame runs before the clock is read, so the time spent creating the object is not
    // counted.
    Frames(1);
    float start = Time::time();
    for (int i = 0; i < maxFrames; i++) {
      if (!o->activeSelf()) return Time::time() - start;
      Frames(1);
    }
    // The callers' lower limits are all above zero, so -1 fails them.
    return -1;
  }
};

TEST_F(ParticleManagerTest, SwitchesTheEffectOffAfterItsDurationAlone) {
  for (float duration : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(duration);
    SceneObject* o = Scene::CreateObject("Hit");
    Effect(o, duration);
    float off = SecondsUntilOff(o, 200);
    EXPECT_GE(off, duration - 1e-4f);
    // The flag can change only when a frame runs, so up to one frame at 60 per second is allowed:
    // a duration of 0.25 must end between 0.2499 and about 0.2668 seconds.
    EXPECT_LE(off, duration + 1.0f / 60 + 1e-4f);
  }
}

TEST_F(ParticleManagerTest, AnEffectSwitchedBackOnStaysOn) {
  SceneObject* o = Scene::CreateObject("Hit");
  Effect(o, 0.3f);
  ASSERT_GT(SecondsUntilOff(o, 100), 0);
  o->SetActive(true);
  Frames(120);
  EXPECT_TRUE(o->activeSelf());
}

TEST_F(ParticleManagerTest, AnEffectHiddenEarlyIsNotSwitchedOffLater) {
  SceneObject* o = Scene::CreateObject("Hit");
  Effect(o, 0.5f);
  // Ten frames end well before the 0.5 seconds are up, so the effect is hidden with its switch-off
  // still pending. The 120 frames after it returns run far past that moment.
  Frames(10);
  o->SetActive(false);
  Frames(5);
  o->SetActive(true);
  Frames(120);
  EXPECT_TRUE(o->activeSelf());
}

TEST_F(ParticleManagerTest, EveryCopyOfATemplateSwitchesItselfOff) {
  SceneObject* tmpl = Scene::templates().NewObject("Explosion");
  Effect(tmpl, 0.5f);
  SceneObject* first = Scene::Instantiate(tmpl, Vector3(0, 0, 10), Quaternion::Identity());
  Frames(15);
  SceneObject* second = Scene::Instantiate(tmpl, Vector3(0, 0, 20), Quaternion::Identity());
  Frames(20);  // 35 frames for the first, 20 for the second
  EXPECT_FALSE(first->activeSelf());
  EXPECT_TRUE(second->activeSelf());
  Frames(15);
  EXPECT_FALSE(second->activeSelf());
  EXPECT_TRUE(tmpl->activeSelf()) << "the template itself is never switched off";
}

// The shipped one-shot effects: a small burst for hits, a bigger one with a
// flash for explosions, each switching itself off once played.
TEST_F(ParticleManagerTest, ShippedEffectsLoadAndSwitchThemselvesOff) {
  SceneObject* hit = Content::LoadTemplate("effects/hit.json");
  SceneObject* boom = Content::LoadTemplate("effects/explosion.json");
  ASSERT_NE(hit->GetComponent<ParticleManager>(), nullptr);
  ASSERT_NE(boom->GetComponent<ParticleManager>(), nullptr);
  // Adds up the burst counts of the object and its children, inactive ones included.
  auto burst = [](SceneObject* o) {
    int n = 0;
    for (auto* ps : o->GetComponentsInChildren<ParticleSystem>(true))
      for (const Burst& b : ps->emissionSettings.bursts) n += b.count;
    return n;
  };
  EXPECT_GT(burst(hit), 0);
  EXPECT_GT(burst(boom), 2 * burst(hit));
  EXPECT_GE(boom->GetComponentsInChildren<ParticleSystem>(true).size(), 2u) << "the explosion has its flash";
  for (SceneObject* t : {hit, boom}) {
    SCOPED_TRACE(t->name);
    SceneObject* copy = Scene::Instantiate(t, Vector3(0, 0, 15), Quaternion::Identity());
    // Only the system on the template's root sets the expected time; a child's duration is not
    // consulted.
    float duration = t->GetComponent<ParticleSystem>()->mainSettings.duration;
    float off = SecondsUntilOff(copy, 600);
    EXPECT_GE(off, duration - 1e-4f);
    EXPECT_LE(off, duration + 1.0f / 60 + 1e-4f);
  }
}

TEST(ParticleVarTest, GathersTheSystemItsModulesAndItsRenderer) {
  World world(true);
  SceneObject* o = world.NewObject("Trail");
  auto* ps = o->AddComponent<ParticleSystem>();
  auto* renderer = o->AddComponent<ParticleSystemRenderer>();
  ps->mainSettings.duration = 2.5f;
  // Only the system is passed in, so the renderer has to be on the object by now to be found.
  ParticleVar v(ps);
  EXPECT_EQ(v.particleSystem, ps);
  EXPECT_EQ(v.mainModule.system, ps);
  EXPECT_EQ(v.emissionModule.system, ps);
  EXPECT_EQ(v.shapeModule.system, ps);
  EXPECT_EQ(v.trailModule.system, ps);
  EXPECT_EQ(v.renderer, renderer);
  EXPECT_EQ(v.mainModule.duration(), 2.5f);
  v.trailModule.SetEnabled(true);
  EXPECT_TRUE(ps->trailSettings.enabled);
}

class DepthTextureTest : public EngineTest {};

TEST_F(DepthTextureTest, TurnsTheCameraDepthTextureOnBeforeTheFirstFrame) {
  SceneObject* o = Scene::CreateObject("Main Camera");
  auto* cam = o->AddComponent<Camera>();
  o->AddComponent<DepthTexture>();
  // Adding the component must not change the mode by itself; the change comes with the frame.
  EXPECT_EQ(cam->depthTextureMode, DepthTextureMode::None);
  Frames(1);
  EXPECT_EQ(cam->depthTextureMode, DepthTextureMode::Depth);
}

}  // namespace

}  // namespace volley
