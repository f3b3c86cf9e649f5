// The libraries underneath, driven directly on the content a layer built:
// the same Bullet bodies, the same DetourCrowd agents, the same clips on the
// same skeletons. Benchmarks time these against the layers.
#pragma once

#include <DetourCrowd.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/animation/animation_controller.h"
#include "platform/animation/clip.h"
#include "platform/animation/controller_asset.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/navigation_server.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_server.h"

namespace volley {

namespace raw {

// A body with the same shape (shared), mass, inertia, pose, motion and
// surface as `s`; not yet in any world.
inline std::unique_ptr<btRigidBody> CopyBody(const btRigidBody& s) {
  btVector3 inv = s.getInvInertiaDiagLocal();
  btVector3 inertia(inv.x() ? 1 / inv.x() : 0, inv.y() ? 1 / inv.y() : 0, inv.z() ? 1 / inv.z() : 0);
  float mass = s.getInvMass() > 0 ? 1 / s.getInvMass() : 0;
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, const_cast<btCollisionShape*>(s.getCollisionShape()),
                                                inertia);
  auto d = std::make_unique<btRigidBody>(info);
  d->setWorldTransform(s.getWorldTransform());
  d->setInterpolationWorldTransform(s.getWorldTransform());
  d->setLinearVelocity(s.getLinearVelocity());
  d->setAngularVelocity(s.getAngularVelocity());
  d->setDamping(s.getLinearDamping(), s.getAngularDamping());
  d->setFriction(s.getFriction());
  d->setRollingFriction(s.getRollingFriction());
  d->setSpinningFriction(s.getSpinningFriction());
  d->setSleepingThresholds(s.getLinearSleepingThreshold(), s.getAngularSleepingThreshold());
  d->setCcdMotionThreshold(s.getCcdMotionThreshold());
  d->setCcdSweptSphereRadius(s.getCcdSweptSphereRadius());
  d->setCollisionFlags(s.getCollisionFlags());
  return d;
}

// The same joint between two copied bodies: frames, limits and stop stiffness.
inline std::unique_ptr<btGeneric6DofSpring2Constraint> CopyJoint(btGeneric6DofSpring2Constraint& s, btRigidBody& a,
                                                                 btRigidBody& b) {
  auto d = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, s.getFrameOffsetA(), s.getFrameOffsetB(), RO_XYZ);
  btVector3 v;
  s.getLinearLowerLimit(v);
  d->setLinearLowerLimit(v);
  s.getLinearUpperLimit(v);
  d->setLinearUpperLimit(v);
  s.getAngularLowerLimit(v);
  d->setAngularLowerLimit(v);
  s.getAngularUpperLimit(v);
  d->setAngularUpperLimit(v);
  for (int k = 3; k < 6; k++) d->setParam(BT_CONSTRAINT_STOP_ERP, s.getParam(BT_CONSTRAINT_STOP_ERP, k), k);
  d->setEnabled(s.isEnabled());
  return d;
}

// The layer's own pair rule, reached through Bullet's pair cache, weighing
// copies: each copy's user pointer is a stand-in of its original's
// broadphase entry (the original as client, the copy's groups), which is
// all the rule reads.
struct LayerPairRule : btOverlapFilterCallback {
  btOverlapFilterCallback* layer = nullptr;
  static btBroadphaseProxy* StandIn(const btBroadphaseProxy* p) {
    return static_cast<btBroadphaseProxy*>(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserPointer());
  }
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return layer->needBroadphaseCollision(StandIn(p0), StandIn(p1));
  }
};

// Copies of every collision object and joint of the layer's world in a
// Bullet world of their own. Kinematic bodies and bare collision objects
// take their originals' transforms before each step, as any game would
// have to set them (and a moved static object its box, or nothing meets
// it where it went).
struct Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  LayerPairRule pairRule;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> statics;
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;
  std::vector<std::unique_ptr<btBroadphaseProxy>> standIns;
  // Objects the game moves (kinematic bodies, colliders on them).
  std::vector<std::pair<const btCollisionObject*, btCollisionObject*>> moved;
  int substeps;

  // What the pair rule reads of `copy`'s original `from`.
  void StandFor(btCollisionObject& copy, const btCollisionObject* from, const btBroadphaseProxy* proxy) {
    auto p = std::make_unique<btBroadphaseProxy>();
    p->m_clientObject = const_cast<btCollisionObject*>(from);
    p->m_collisionFilterGroup = proxy->m_collisionFilterGroup;
    p->m_collisionFilterMask = proxy->m_collisionFilterMask;
    copy.setUserPointer(p.get());
    standIns.push_back(std::move(p));
  }

  explicit Bullet(const PhysicsServer& layer) : substeps(layer.substeps()) {
    auto* src = static_cast<btDiscreteDynamicsWorld*>(layer.nativeWorld());
    world.setGravity(src->getGravity());
    world.getSolverInfo().m_numIterations = src->getSolverInfo().m_numIterations;
    world.setForceUpdateAllAabbs(false);
    pairRule.layer = src->getPairCache()->getOverlapFilterCallback();
    world.getPairCache()->setOverlapFilterCallback(&pairRule);
    std::map<const btRigidBody*, btRigidBody*> copies;
    for (int i = 0; i < src->getNumCollisionObjects(); i++) {
      btCollisionObject* o = src->getCollisionObjectArray()[i];
      const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
      if (!proxy) continue;
      if (const btRigidBody* s = btRigidBody::upcast(o)) {
        auto d = CopyBody(*s);
        d->setActivationState(s->getActivationState());
        StandFor(*d, o, proxy);
        world.addRigidBody(d.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
        if (s->isStaticOrKinematicObject()) moved.emplace_back(o, d.get());
        copies[s] = d.get();
        bodies.push_back(std::move(d));
      } else {
        auto d = std::make_unique<btCollisionObject>();
        d->setCollisionShape(o->getCollisionShape());
        d->setWorldTransform(o->getWorldTransform());
        d->setCollisionFlags(o->getCollisionFlags());
        d->setActivationState(o->getActivationState());
        StandFor(*d, o, proxy);
        world.addCollisionObject(d.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
        moved.emplace_back(o, d.get());
        statics.push_back(std::move(d));
      }
    }
    for (int i = 0; i < src->getNumConstraints(); i++) {
      auto* s = dynamic_cast<btGeneric6DofSpring2Constraint*>(src->getConstraint(i));
      if (!s) continue;
      auto a = copies.find(&s->getRigidBodyA()), b = copies.find(&s->getRigidBodyB());
      if (a == copies.end() || b == copies.end()) continue;
      auto d = CopyJoint(*s, *a->second, *b->second);
      world.addConstraint(d.get(), true);
      joints.push_back(std::move(d));
    }
  }
  ~Bullet() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : statics) world.removeCollisionObject(o.get());
  }
  void Step(float dt) {
    for (auto& [from, to] : moved) {
      const btTransform& t = from->getWorldTransform();
      if (to->getWorldTransform() == t) continue;
      to->setWorldTransform(t);
      // Bullet refreshes the boxes of active objects itself; a moved static one needs it.
      if (!to->isActive()) world.updateSingleAabb(to);
    }
    const float h = dt / static_cast<float>(substeps);
    for (int k = 0; k < substeps; k++) world.stepSimulation(h, 0, h);
  }
  int objectCount() const { return static_cast<int>(bodies.size() + statics.size()); }
};

// A second crowd on the same mesh holding copies of the layer crowd's
// agents: same parameters, places and targets.
struct Crowd {
  dtCrowd* crowd = dtAllocCrowd();
  int agents = 0;

  explicit Crowd(const NavigationServer& layer) {
    auto* src = static_cast<dtCrowd*>(layer.nativeCrowd());
    float maxRadius = 0;
    for (int i = 0; i < src->getAgentCount(); i++)
      if (src->getAgent(i)->active) maxRadius = std::fmax(maxRadius, src->getAgent(i)->params.radius);
    crowd->init(src->getAgentCount(), maxRadius, static_cast<dtNavMesh*>(layer.mesh()->nativeMesh()));
    for (int k = 0; k < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; k++)
      crowd->setObstacleAvoidanceParams(k, src->getObstacleAvoidanceParams(k));
    for (int i = 0; i < src->getAgentCount(); i++) {
      const dtCrowdAgent* a = src->getAgent(i);
      if (!a->active) continue;
      int idx = crowd->addAgent(a->npos, &a->params);
      if (idx < 0) continue;
      agents++;
      if (a->targetRef) crowd->requestMoveTarget(idx, a->targetRef, a->targetPos);
    }
  }
  ~Crowd() { dtFreeCrowd(crowd); }
  void Update(float dt) { crowd->update(dt, nullptr); }
};

// Each controller's current clip sampled onto its own bones, curves bound
// once by name, with a clock of its own.
struct Sampler {
  struct Bound {
    Node* node;
    const BoneCurve* curve;
    int rc = 0, pc = 0;
  };
  struct Unit {
    const AnimationClip* clip;
    float time;
    std::vector<Bound> bones;
  };
  std::vector<Unit> units;

  explicit Sampler(const std::vector<AnimationController*>& controllers) {
    for (AnimationController* c : controllers) {
      if (!c->controller || !c->isActiveAndEnabled()) continue;
      AnimationStateInfo info = c->GetCurrentStateInfo(0);
      int s = c->controller->FindStateByHash(info.fullPathHash);
      if (s < 0) continue;
      const AnimationClip* clip = c->controller->states[static_cast<size_t>(s)].clip;
      if (!clip || clip->length <= 0) continue;
      Unit u{clip, std::fmod(info.normalizedTime, 1.0f) * clip->length, {}};
      std::vector<SceneObject*> all;
      c->object()->CollectHierarchy(all);
      for (auto& curve : clip->curves)
        for (SceneObject* o : all)
          if (o->name == curve.bone) {
            u.bones.push_back({o->node(), &curve});
            break;
          }
      units.push_back(std::move(u));
    }
  }
  void Sample(float dt) {
    for (Unit& u : units) {
      u.time += dt;
      if (u.time >= u.clip->length) u.time = std::fmod(u.time, u.clip->length);
      for (Bound& b : u.bones) {
        Quaternion q = AnimationClip::SampleRotation(*b.curve, u.time, b.rc);
        if (b.curve->positionTimes.empty())
          b.node->SetLocalRotation(q);
        else
          b.node->SetLocalPositionAndRotation(AnimationClip::SamplePosition(*b.curve, u.time, b.pc), q);
      }
    }
  }
};

}  // namespace raw

}  // namespace volley
