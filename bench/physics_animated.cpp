// The physics layer on animated units against stock Bullet doing the same
// work. A level's worth of bench soldiers (84, as many as the largest
// level has units) on the ground: half stand, half run on the navigation
// mesh, all under their animation controllers, so every step moves each
// unit's capsule and its eleven bone volumes (kinematic triggers).
//  - layer: `PhysicsServer::PhysicsStep` of one fixed step (placing the
//    moved colliders, Bullet's substeps, write-back, the trigger report);
//  - stock Bullet: a btDiscreteDynamicsWorld of its own, one object per
//    enabled collider with the same shape (read through the colliders'
//    public sizes, so this side knows nothing of the layer's internals),
//    kinematic bodies for colliders on bodies, Bullet's own default
//    filter groups, and the same substeps and solver iterations; each step
//    it places every object on its node's world pose and steps.
// Both sides get the same world poses, computed before either is timed
// (the bench reads them for the stock side's tape): the comparison is of
// the physics work alone. The layer's step with its world poses to compute
// itself is printed beside it. The two sides run in separate passes, so
// neither evicts the other's data between steps.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "platform/animation/animation_controller.h"
#include "platform/animation/animation_server.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_server.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_server.h"
#include "platform/physics/rigid_body.h"

namespace volley {

namespace {

constexpr int kUnits = 84;
constexpr int kWarm = 30, kSteps = 600;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One engine with the soldiers in it; frames are the engine's own order
// for this scene (navigation, animation, physics), one fixed step each.
struct Field {
  std::unique_ptr<Engine> engine;
  std::vector<Collider*> colliders;  // enabled, on active objects

  Field() {
    engine = std::make_unique<Engine>(BenchOptions("volley-bench-physics-animated"));
    SceneObject* ground = Scene::CreateObject("Ground");
    ground->node()->SetPosition({0, -0.5f, 20});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    NavMeshSurface* surface = Scene::CreateObject("NavMesh")->AddComponent<NavMeshSurface>();
    if (!surface->BuildNavMesh()) std::fprintf(stderr, "physics_animated: no navigation mesh\n");
    SceneObject* soldier = Content::LoadTemplate("bench/stress_soldier.json");
    static const int run = AnimationController::StringToHash("Run");
    for (int i = 0; i < kUnits; i++) {
      // 12 across, 7 deep, 2 m apart; the odd columns run 40 m on.
      float x = static_cast<float>(i % 12) * 2 - 11, z = 50 + static_cast<float>(i / 12) * 2;
      SceneObject* u = Scene::Instantiate(soldier, {x, 0, z}, Quaternion::Euler(0, 180, 0));
      auto* agent = u->GetComponent<NavMeshAgent>();
      if (i % 2) {
        agent->SetDestination({x, 0, z - 40});
        u->GetComponent<AnimationController>()->SetBool(run, true);
      } else {
        agent->SetStopped(true);
      }
    }
    engine->RunFrames(1);  // starts, bodies made
    for (Collider* c : Scene::FindObjectsOfType<Collider>())
      if (c->enabled() && c->object()->activeInHierarchy()) colliders.push_back(c);
  }
  ~Field() {
    engine.reset();
    Content::ClearTemplates();
  }
  void Move() {
    NavigationServer::Get()->Navigate(Time::kFixedStep);
    AnimationServer::Get()->Animate(Time::kFixedStep);
  }
};

// Where a collider's shape is in the world.
btTransform ShapePose(const Collider* c) {
  const Node* n = c->node();
  Vector3 s = n->lossyScale();
  Vector3 centre = c->shapeCenter();
  Vector3 p = n->position() + n->rotation() * Vector3(centre.x * s.x, centre.y * s.y, centre.z * s.z);
  Quaternion q = n->rotation() * c->shapeRotation();
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
}

// The collider's shape in stock Bullet, its node's scale taken in; null
// for kinds this scene does not have.
std::unique_ptr<btCollisionShape> ShapeOf(const Collider* c) {
  Vector3 s = c->node()->lossyScale();
  if (auto* b = dynamic_cast<const BoxCollider*>(c)) {
    Vector3 z = b->size();
    return std::make_unique<btBoxShape>(btVector3(z.x * s.x, z.y * s.y, z.z * s.z) * 0.5f);
  }
  if (auto* b = dynamic_cast<const SphereCollider*>(c))
    return std::make_unique<btSphereShape>(b->radius() * std::max({s.x, s.y, s.z}));
  if (auto* b = dynamic_cast<const CapsuleCollider*>(c)) {
    float r = b->radius() * std::max(s.x, s.z), h = std::max(0.0f, b->height() * s.y - 2 * r);
    if (b->direction() == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (b->direction() == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
    return std::make_unique<btCapsuleShape>(r, h);
  }
  return nullptr;
}

struct StockBullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btRigidBody*> moved;  // one per collider on a body, in tape order
  int skipped = 0;

  explicit StockBullet(const std::vector<Collider*>& colliders) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = PhysicsServer::kSolverIterations;
    for (Collider* c : colliders) {
      std::unique_ptr<btCollisionShape> shape = ShapeOf(c);
      if (!shape) {
        skipped++;
        continue;
      }
      const bool onBody = c->attachedRigidBody() != nullptr;
      if (onBody) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
        auto body = std::make_unique<btRigidBody>(info);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT |
                                (c->isTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setWorldTransform(ShapePose(c));
        world.addRigidBody(body.get());
        moved.push_back(body.get());
        objects.push_back(std::move(body));
      } else {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        o->setWorldTransform(ShapePose(c));
        if (c->isTrigger()) o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(std::move(o));
      }
      shapes.push_back(std::move(shape));
    }
  }
  ~StockBullet() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  // Every kinematic object to its pose (the motion state a game would set), then the substeps.
  void Step(const btTransform* poses) {
    for (size_t i = 0; i < moved.size(); i++) {
      moved[i]->setWorldTransform(poses[i]);
      moved[i]->setInterpolationWorldTransform(poses[i]);
    }
    const float h = Time::kFixedStep / PhysicsServer::kSubsteps;
    for (int k = 0; k < PhysicsServer::kSubsteps; k++) world.stepSimulation(h, 0, h);
  }
};

}  // namespace

}  // namespace volley

int main() {
  using namespace volley;
  // The layer, with the poses read (and the stock side's tape taken) before its step.
  std::vector<btTransform> tape;
  size_t perStep = 0;
  int colliders = 0, skipped = 0;
  double layer = 0, layerOwnPoses = 0, stock = 0;
  {
    Field f;
    std::vector<Collider*> onBodies;
    for (Collider* c : f.colliders)
      if (c->attachedRigidBody() && ShapeOf(c)) onBodies.push_back(c);
    perStep = onBodies.size();
    colliders = static_cast<int>(f.colliders.size());
    tape.reserve(perStep * kSteps);
    PhysicsServer* physics = PhysicsServer::Get();
    for (int s = 0; s < kWarm + kSteps; s++) {
      f.Move();
      if (s >= kWarm)
        for (Collider* c : onBodies) tape.push_back(ShapePose(c));
      auto t0 = Clock::now();
      physics->PhysicsStep(Time::kFixedStep);
      auto t1 = Clock::now();
      if (s >= kWarm) layer += Seconds(t0, t1);
    }
    StockBullet warm(f.colliders);
    skipped = warm.skipped;
  }
  // The layer again, computing the world poses itself.
  {
    Field f;
    PhysicsServer* physics = PhysicsServer::Get();
    for (int s = 0; s < kWarm + kSteps; s++) {
      f.Move();
      auto t0 = Clock::now();
      physics->PhysicsStep(Time::kFixedStep);
      auto t1 = Clock::now();
      if (s >= kWarm) layerOwnPoses += Seconds(t0, t1);
    }
  }
  // Stock Bullet on the same shapes, replaying the poses.
  {
    Field f;
    StockBullet raw(f.colliders);
    if (raw.moved.size() != perStep) std::fprintf(stderr, "physics_animated: the two scenes differ\n");
    for (int s = 0; s < kWarm; s++) raw.Step(tape.data());
    for (int s = 0; s < kSteps; s++) {
      auto t0 = Clock::now();
      raw.Step(tape.data() + static_cast<size_t>(s) * perStep);
      auto t1 = Clock::now();
      stock += Seconds(t0, t1);
    }
  }
  std::printf(
      "animated: %d soldiers, %d colliders (%zu moved each step, %d of no kind copied), %d steps: layer %.3f ms/step, "
      "stock Bullet %.3f ms/step, layer computing its own world poses %.3f ms/step\n",
      kUnits, colliders, perStep, skipped, kSteps, 1e3 * layer / kSteps, 1e3 * stock / kSteps,
      1e3 * layerOwnPoses / kSteps);
  std::printf("FIGURE\tphysics layer / stock Bullet, 84 animated soldiers\t<= 1.2\t%.3f\t%s\n", layer / stock,
              layer / stock <= 1.2 ? "met" : "MISSED");
  std::printf("FIGURE\tthe same, layer computing the world poses\t-\t%.3f\t-\n", layerOwnPoses / stock);
  return 0;
}
