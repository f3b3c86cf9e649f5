// 50 humanoid ragdolls dropped onto the ground: stepped through the physics
// layer (pose sync in, Bullet, poses written back to the bone nodes,
// trigger scan) against the very same Bullet bodies and joints stepped in a
// bare Bullet world. Prints the layer's cost over raw Bullet; goal <= 1.2.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_server.h"
#include "raw_parts.h"

namespace volley {

namespace {

constexpr int kRagdolls = 50;
constexpr int kEpisodeSteps = 150;  // three seconds: the fall and the settling

Collider* PartCollider(RigidBody* b) {
  if (auto* c = b->GetComponent<Collider>()) return c;
  Node* rot = b->node()->Find(b->object()->name + "_ColliderRotator");
  return rot ? rot->object()->GetComponent<Collider>() : nullptr;
}

// The same bodies, shapes and joints in a Bullet world of their own.
struct RawWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> statics;
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;

  // The layer's bodies, in the order `bodies` copies them.
  std::vector<const btRigidBody*> originals;

  explicit RawWorld(const PhysicsServer& layer) {
    const auto* src = static_cast<const btDiscreteDynamicsWorld*>(layer.nativeWorld());
    world.setGravity(src->getGravity());
    world.getSolverInfo().m_numIterations = src->getSolverInfo().m_numIterations;
    world.setForceUpdateAllAabbs(false);
    // Copied in the layer's join order, found through the components the
    // layer's objects point at: the worlds then solve in the same order.
    std::map<const void*, const btCollisionObject*> byComponent;
    for (int i = 0; i < src->getNumCollisionObjects(); i++) {
      const btCollisionObject* o = src->getCollisionObjectArray()[i];
      byComponent[o->getUserPointer()] = o;
    }
    std::map<const btRigidBody*, btRigidBody*> copies;
    for (RigidBody* b : layer.bodies()) {
      auto found = byComponent.find(b);
      if (found == byComponent.end()) continue;
      const btRigidBody* s = btRigidBody::upcast(found->second);
      auto d = raw::CopyBody(*s);
      world.addRigidBody(d.get(), s->getBroadphaseHandle()->m_collisionFilterGroup,
                         s->getBroadphaseHandle()->m_collisionFilterMask);
      copies[s] = d.get();
      originals.push_back(s);
      bodies.push_back(std::move(d));
    }
    // Colliders with collision objects of their own (not parts of a body's compound).
    for (Collider* c : layer.colliders()) {
      auto found = byComponent.find(c);
      if (found == byComponent.end()) continue;
      const btCollisionObject* s = found->second;
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(const_cast<btCollisionShape*>(s->getCollisionShape()));
      o->setWorldTransform(s->getWorldTransform());
      o->setCollisionFlags(s->getCollisionFlags());
      o->setActivationState(s->getActivationState());
      world.addCollisionObject(o.get(), s->getBroadphaseHandle()->m_collisionFilterGroup,
                               s->getBroadphaseHandle()->m_collisionFilterMask);
      statics.push_back(std::move(o));
    }
    // Each joint joins its own body (first) to its connected one.
    std::map<std::pair<const void*, const void*>, btGeneric6DofSpring2Constraint*> byBodies;
    for (int i = 0; i < src->getNumConstraints(); i++)
      if (auto* s =
              dynamic_cast<btGeneric6DofSpring2Constraint*>(const_cast<btTypedConstraint*>(src->getConstraint(i))))
        byBodies[{s->getRigidBodyA().getUserPointer(), s->getRigidBodyB().getUserPointer()}] = s;
    for (CharacterJoint* j : layer.joints()) {
      auto found = byBodies.find({j->GetComponent<RigidBody>(), j->connectedBody()});
      if (found == byBodies.end()) continue;
      btGeneric6DofSpring2Constraint* s = found->second;
      auto d = raw::CopyJoint(*s, *copies[&s->getRigidBodyA()], *copies[&s->getRigidBodyB()]);
      world.addConstraint(d.get(), true);
      joints.push_back(std::move(d));
    }
  }
  ~RawWorld() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : statics) world.removeCollisionObject(o.get());
  }
  void Step(float dt) {
    const float h = dt / PhysicsServer::kSubsteps;
    for (int k = 0; k < PhysicsServer::kSubsteps; k++) world.stepSimulation(h, 0, h);
  }
};

// A fresh engine with the ground and 50 humanoids just switched to ragdolls.
struct Scene50 {
  std::unique_ptr<Engine> engine;
  PhysicsServer* server = nullptr;

  Scene50() {
    engine = std::make_unique<Engine>(BenchOptions("volley-bench-physics"));
    server = PhysicsServer::Get();
    SceneObject* ground = Scene::CreateObject("Ground");
    ground->node()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    SceneObject* humanoid = Content::LoadTemplate("units/humanoid.json");
    for (int i = 0; i < kRagdolls; i++) {
      Vector3 at(static_cast<float>(i % 10) * 2.5f - 11, 2, static_cast<float>(i / 10) * 2.5f - 5);
      SceneObject* u = Scene::Instantiate(humanoid, at, Quaternion::Euler(0, 37.0f * i, 0));
      if (auto* body = u->GetComponent<Collider>()) body->SetEnabled(false);
      for (RigidBody* b : u->GetComponentsInChildren<RigidBody>()) {
        if (Collider* c = PartCollider(b)) c->SetTrigger(false);
        b->SetKinematic(false);
        b->SetVelocity({0.3f * static_cast<float>(i % 3) - 0.3f, 0, 0.8f});
      }
    }
    server->Flush();
  }
  ~Scene50() {
    engine.reset();
    Content::ClearTemplates();
  }
};

void BM_RagdollsThroughLayer(benchmark::State& state) {
  std::unique_ptr<Scene50> scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.reset();
    scene = std::make_unique<Scene50>();
    state.ResumeTiming();
    for (int i = 0; i < kEpisodeSteps; i++) scene->server->PhysicsStep(Time::kFixedStep);
  }
  state.counters["steps"] = kEpisodeSteps;
}
BENCHMARK(BM_RagdollsThroughLayer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RagdollsRawBullet(benchmark::State& state) {
  std::unique_ptr<Scene50> scene;
  std::unique_ptr<RawWorld> raw;
  for (auto _ : state) {
    state.PauseTiming();
    raw.reset();
    scene.reset();
    scene = std::make_unique<Scene50>();
    raw = std::make_unique<RawWorld>(*scene->server);
    state.ResumeTiming();
    for (int i = 0; i < kEpisodeSteps; i++) raw->Step(Time::kFixedStep);
  }
  state.counters["steps"] = kEpisodeSteps;
}
BENCHMARK(BM_RagdollsRawBullet)->Unit(benchmark::kMillisecond)->Iterations(5);

// The other common case: 50 animated units whose parts are kinematic
// triggers following their bones, walking and swinging an arm each step.
void BM_AnimatedUnitsThroughLayer(benchmark::State& state) {
  Scene50 scene;  // built limp; put back under animation below
  std::vector<SceneObject*> units;
  for (SceneObject* o : Scene::RootObjects())
    if (o->name == "Humanoid") units.push_back(o);
  for (SceneObject* u : units) {
    u->GetComponent<Collider>()->SetEnabled(true);
    for (RigidBody* b : u->GetComponentsInChildren<RigidBody>()) {
      b->SetKinematic(true);
      if (Collider* c = PartCollider(b)) c->SetTrigger(true);
    }
  }
  int frame = 0;
  for (auto _ : state) {
    frame++;
    for (SceneObject* u : units) {
      u->node()->Translate({0, 0, 0.02f});
      Node* arm = u->node()->Find("Hips/Spine/Chest/LeftUpperArm");
      arm->SetLocalRotation(Quaternion::Euler(std::sin(frame * 0.1f) * 60, 0, 0));
    }
    scene.server->PhysicsStep(Time::kFixedStep);
  }
}
BENCHMARK(BM_AnimatedUnitsThroughLayer)->Unit(benchmark::kMicrosecond);

// Both worlds from the same start, stepped in turn so they share the
// machine's state; the sums give the ratio.
void PrintRatio() {
  using Clock = std::chrono::steady_clock;
  double layerSeconds = 0, rawSeconds = 0;
  const int episodes = 5;
  for (int e = 0; e < episodes; e++) {
    Scene50 scene;
    RawWorld raw(*scene.server);
    for (int i = 0; i < kEpisodeSteps; i++) {
      auto t0 = Clock::now();
      scene.server->PhysicsStep(Time::kFixedStep);
      auto t1 = Clock::now();
      raw.Step(Time::kFixedStep);
      auto t2 = Clock::now();
      layerSeconds += std::chrono::duration<double>(t1 - t0).count();
      rawSeconds += std::chrono::duration<double>(t2 - t1).count();
      if (e == 0 && (i == 30 || i == kEpisodeSteps - 1)) {
        // Same work on both sides: the worlds agree until contact order makes the piles differ.
        double worst = 0;
        for (size_t k = 0; k < raw.bodies.size(); k++)
          worst = std::max<double>(worst, (raw.bodies[k]->getWorldTransform().getOrigin() -
                                           raw.originals[k]->getWorldTransform().getOrigin())
                                              .length());
        std::printf("after %d steps the worlds' part positions differ by at most %.4f m\n", i + 1, worst);
      }
    }
  }
  const double steps = episodes * kEpisodeSteps;
  std::printf("%d ragdolls, %d steps: layer %.3f ms/step, raw Bullet %.3f ms/step, ratio %.3f (goal <= 1.2)\n",
              kRagdolls, static_cast<int>(steps), 1000 * layerSeconds / steps, 1000 * rawSeconds / steps,
              layerSeconds / rawSeconds);
}

}  // namespace

}  // namespace volley

int main(int argc, char** argv) {
  using namespace volley;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // --no-ratio: only the registered benchmarks (for profiling one of them).
  bool ratio = true;
  for (int i = 1; i < argc; i++) ratio &= std::string(argv[i]) != "--no-ratio";
  if (ratio) PrintRatio();
  return 0;
}
