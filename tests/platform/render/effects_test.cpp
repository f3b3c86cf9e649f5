/*
 * Runs line, trail and particle components through simulated frames and checks the points and
 * particles they hold, not how they look. The expected counts rest on a step of 1/60 second a
 * frame. TrailTest keeps the trail and its speed as fixture state, so MakeMovingTrail has to run
 * before Move. ParticleTest sets up a burst on a new object, starts it, and leaves the test to
 * advance time.
 */
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {
TEST_F(EngineTest, LinePositionsGrowShrinkAndIgnoreBadIndices) {
  auto* lr = Scene::CreateObject("Line")->AddComponent<LineRenderer>();
  EXPECT_EQ(lr->positionCount(), 0);
  lr->SetPositionCount(3);
  for (int i = 0; i < 3; i++) lr->SetPosition(i, {static_cast<float>(i), 0.05f, 1});
  // Growing keeps the points already set and fills the new ones with zero.
  lr->SetPositionCount(5);
  EXPECT_EQ(lr->positionCount(), 5);
  EXPECT_EQ(lr->GetPosition(2), (Vector3{2, 0.05f, 1}));
  EXPECT_EQ(lr->GetPosition(4), Vector3::Zero());
  lr->SetPositionCount(2);
  EXPECT_EQ(lr->GetPosition(1), (Vector3{1, 0.05f, 1}));
  // One index below the range, one equal to the count and one far beyond. Index 2 held a point
  // before the line shrank, so reading zero there shows that the old value can't be reached.
  for (int bad : {-1, 2, 100}) {
    lr->SetPosition(bad, {9, 9, 9});
    EXPECT_EQ(lr->GetPosition(bad), Vector3::Zero());
  }
  EXPECT_EQ(lr->positionCount(), 2);
  // A negative count is taken as zero.
  lr->SetPositionCount(-4);
  EXPECT_EQ(lr->positionCount(), 0);
}

TEST_F(EngineTest, LineInLocalSpaceFollowsItsNode) {
  SceneObject* o = Scene::CreateObject("Line");
  o->node()->SetPosition({10, 0, 0});
  auto* lr = o->AddComponent<LineRenderer>();
  lr->SetPositionCount(1);
  lr->SetPosition(0, {1, 2, 3});
  EXPECT_EQ(lr->WorldPosition(0), (Vector3{1, 2, 3}));
  // The stored point stays (1, 2, 3) but is now read relative to the node at x = 10, which gives x
  // = 11.
  lr->useWorldSpace = false;
  EXPECT_EQ(lr->WorldPosition(0), (Vector3{11, 2, 3}));
}

class TrailTest : public EngineTest {
 protected:
  // step is the distance moved in one frame, not in one second.
  TrailRenderer* MakeMovingTrail(float time, float step) {
    SceneObject* o = Scene::CreateObject("Arrow");
    trail = o->AddComponent<TrailRenderer>();
    trail->time = time;
    trail->minVertexDistance = 0.1f;
    speed = step;
    return trail;
  }
  void Move(int frames) {
    for (int i = 0; i < frames; i++) {
      // The node moves before the frame runs, so the trail samples the new position in that same
      // frame.
      trail->node()->Translate({0, 0, speed}, Space::World);
      Frames(1);
    }
  }
  TrailRenderer* trail = nullptr;
  float speed = 0;
};

TEST_F(TrailTest, KeepsOnlyPointsYoungerThanItsTime) {
  MakeMovingTrail(0.5f, 1.0f);
  // Two seconds, four times the trail's time, so old points have been expiring for a while and the
  // count has settled.
  Move(120);
  // At 60 frames per second a 0.5 s trail holds about 30 points.
  EXPECT_GE(trail->positionCount(), 29);
  EXPECT_LE(trail->positionCount(), 31);
  // Oldest first, newest at the node.
  EXPECT_EQ(trail->GetPosition(trail->positionCount() - 1), trail->node()->position());
  EXPECT_LT(trail->GetPosition(0).z, trail->GetPosition(trail->positionCount() - 1).z);
  EXPECT_GT(trail->PointLife(trail->positionCount() - 1), trail->PointLife(0));
}

TEST_F(TrailTest, CloseSamplesMergeIntoTheNewestPoint) {
  // Ten seconds outlast the one-second run, so no point expires and the spacing alone decides the
  // count.
  MakeMovingTrail(10, 0.01f);
  Move(60);
  // 0.6 units at 0.1 minimum spacing: a handful of points, not sixty.
  EXPECT_LE(trail->positionCount(), 8);
  EXPECT_GE(trail->positionCount(), 5);
}

TEST_F(TrailTest, StopsEmittingFadesOutAndClears) {
  MakeMovingTrail(0.25f, 1.0f);
  Move(30);
  ASSERT_GT(trail->positionCount(), 5);
  trail->SetEmitting(false);
  Vector3 last = trail->GetPosition(trail->positionCount() - 1);
  // Five frames are about 0.08 s, less than the trail's 0.25 s, so points remain. The last one
  // stays put although the node moves on.
  Move(5);
  EXPECT_EQ(trail->GetPosition(trail->positionCount() - 1), last);
  // By now 25 frames, about 0.42 s, have passed since emitting stopped, so even the newest point
  // has outlived its time.
  Move(20);
  EXPECT_EQ(trail->positionCount(), 0);
  trail->SetEmitting(true);
  Move(10);
  EXPECT_GT(trail->positionCount(), 0);
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

class ParticleTest : public EngineTest {
 protected:
  // The rate is zero, so the burst is the only source of particles. Lifetime is one fixed value
  // while speed varies from 2 to 4, which makes the time of death predictable.
  ParticleSystem* MakeBurst(int count, float lifetime, bool loop = false) {
    SceneObject* o = Scene::CreateObject("Hit");
    o->node()->SetPosition({1, 2, 3});
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->mainSettings.duration = 1;
    ps->mainSettings.loop = loop;
    ps->mainSettings.startLifetime = FloatRange(lifetime);
    ps->mainSettings.startSpeed = FloatRange(2, 4);
    ps->emissionSettings.rateOverTime = 0;
    ps->emissionSettings.bursts = {Burst{0, count}};
    ps->shapeSettings.shape = EmitShape::Sphere;
    ps->shapeSettings.radius = 0.5f;
    ps->Play();
    return ps;
  }
};

TEST_F(ParticleTest, BurstEmitsItsCountAndParticlesDieAtTheirLifetime) {
  struct Case {
    int count;
    float lifetime;
  };
  for (Case c : {Case{20, 0.5f}, Case{1, 0.1f}, Case{300, 0.75f}}) {
    ParticleSystem* ps = MakeBurst(c.count, c.lifetime);
    Frames(1);
    EXPECT_EQ(ps->particleCount(), c.count);
    // After one frame a particle can be at most the radius plus one step at top speed from the
    // centre: 0.5 + 4/60, about 0.567.
    for (const Particle& p : ps->particles()) {
      // Launched from within the shape's radius, at a speed in range.
      EXPECT_LE(Vector3::Distance(p.position, {1, 2, 3}), 0.5f + 4.0f / 60 + 1e-4f);
      EXPECT_GE(p.velocity.Magnitude(), 2 - 1e-4f);
      EXPECT_LE(p.velocity.Magnitude(), 4 + 1e-4f);
    }
    // For 0.5 s this is 30 frames. With the frame already run, the checks fall at frame 29, when
    // all particles are still alive, and at frame 32, when all are gone.
    int framesAlive = static_cast<int>(c.lifetime * 60);
    Frames(framesAlive - 2);
    EXPECT_EQ(ps->particleCount(), c.count) << "lifetime " << c.lifetime;
    Frames(3);
    EXPECT_EQ(ps->particleCount(), 0) << "lifetime " << c.lifetime;
    Scene::Destroy(ps->object());
    Frames(1);
  }
}

TEST_F(ParticleTest, OneShotStopsAfterItsDurationAndLoopsBurstAgain) {
  ParticleSystem* once = MakeBurst(10, 0.2f);
  ParticleSystem* looping = MakeBurst(10, 0.2f, true);
  Frames(30);
  EXPECT_TRUE(once->isPlaying());
  // Frame 65 is about 1.08 s, past the duration of 1 s. The first burst died at 0.2 s, so the ten
  // particles counted below can only come from the second one.
  Frames(35);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_TRUE(looping->isPlaying());
  // The looping burst fired again at the start of its second cycle.
  EXPECT_EQ(looping->particleCount(), 10);
  EXPECT_EQ(once->particleCount(), 0);
}

TEST_F(ParticleTest, RateOverTimeEmitsThatManyPerSecond) {
  auto* ps = Scene::CreateObject("Smoke")->AddComponent<ParticleSystem>();
  // Five seconds outlast the whole test, so no particle dies and the count equals the number
  // emitted.
  ps->mainSettings.startLifetime = FloatRange(5);
  ps->mainSettings.duration = 5;
  ps->emissionSettings.rateOverTime = 30;
  ps->Play();
  Frames(60);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  ps->Stop();
  // Half a second more would add about 15 particles if Stop did not end the emission.
  Frames(30);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
}

TEST_F(ParticleTest, SameSeedGivesTheSameParticles) {
  auto run = [this] {
    // Seeding inside the run puts both runs at the same place in the shared random sequence.
    Random::Seed(7);
    ParticleSystem* ps = MakeBurst(15, 1);
    Frames(10);
    std::vector<Vector3> out;
    for (auto& p : ps->particles()) out.push_back(p.position);
    Scene::Destroy(ps->object());
    Frames(1);
    return out;
  };
  auto a = run(), b = run();
  // Without this size check, two empty lists would compare equal and prove nothing.
  ASSERT_EQ(a.size(), 15u);
  EXPECT_EQ(a, b);
  Random::Seed(8);
  ParticleSystem* ps = MakeBurst(15, 1);
  Frames(10);
  EXPECT_NE(ps->particles()[0].position, a[0]);
}

TEST_F(ParticleTest, PlaysOnAwakeWhenActivated) {
  SceneObject* o = Scene::CreateObject("Fx");
  // The object is inactive before the component is added, so the settings below are in place
  // before activation starts the system. Play is not called in this test.
  o->SetActive(false);
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->emissionSettings.rateOverTime = 0;
  ps->emissionSettings.bursts = {Burst{0, 5}};
  Frames(1);
  EXPECT_FALSE(ps->isPlaying());
  o->SetActive(true);
  Frames(1);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 5);
}
}  // namespace

}  // namespace volley
