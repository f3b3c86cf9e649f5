#include "platform/physics/physics_server.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/library_time.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/broadphase.h"
#include "platform/physics/internal/bullet_parts.h"
#include "platform/physics/internal/collider_shape.h"
#include "platform/physics/rigid_body.h"

namespace volley {

namespace {

PhysicsServer* gServer = nullptr;

const bool kRegistered = RegisterServerFactory(
    "physics", 10, [](const EngineOptions&) -> std::unique_ptr<Server> { return std::make_unique<PhysicsServer>(); });

// Drag per second as Bullet's damping fraction.
float Damping(float drag) { return 1 - std::exp(-drag); }

btTransform Offset(Vector3 p) { return btTransform(btQuaternion::getIdentity(), ToBt(p)); }

btTransform NodePose(const Node* n) { return ToBt(n->position(), n->rotation()); }

btTransform ShapeTransform(const Collider& c) {
  ShapePose p = WorldShapePose(c);
  return ToBt(p.position, p.rotation);
}

Vector3 AbsScale(const Node* n) {
  Vector3 s = n->lossyScale();
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

int Depth(const Node* n) {
  int d = 0;
  for (const Node* p = n->parent(); p; p = p->parent()) d++;
  return d;
}

// The joint's frame in its node's unscaled space: x along axis, y along
// the swing axis made perpendicular, z completing them.
Quaternion JointBasis(Vector3 axis, Vector3 swing) {
  Vector3 x = axis.Normalized();
  Vector3 z = Vector3::Cross(x, swing).Normalized();
  Vector3 y = Vector3::Cross(z, x);
  btMatrix3x3 m(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  btQuaternion q;
  m.getRotation(q);
  return FromBt(q);
}

float Rad(float deg) { return deg * kDeg2Rad; }

bool ObjectHears(const SceneObject* o) { return o->hearsTriggers(); }

// Whether an entry of this collision object's colliders would reach a
// component that listens for one.
bool HearsNow(const btCollisionObject* o) {
  if (o->getUserIndex() == kKindCollider)
    return ObjectHears(static_cast<const Collider*>(o->getUserPointer())->object());
  if (o->getUserIndex() == kKindBody)
    for (const Collider* c : static_cast<const RigidBody*>(o->getUserPointer())->state()->children)
      if (ObjectHears(c->object())) return true;
  return false;
}
bool Hears(const btCollisionObject* o) {
  Hearing* h = nullptr;
  if (o->getUserIndex() == kKindCollider)
    h = &const_cast<OwnedObject*>(static_cast<const OwnedObject*>(o))->hearing;
  else if (o->getUserIndex() == kKindBody)
    h = &const_cast<OwnedBody*>(static_cast<const OwnedBody*>(o))->hearing;
  else
    return false;
  if (h->asOf != SceneObject::hearingChanges()) {
    h->hears = HearsNow(o);
    h->asOf = SceneObject::hearingChanges();
  }
  return h->hears;
}

// Trigger pairs push nothing, so only the last substep of a step needs to
// look at them: that is the one whose contacts are reported. And a pair
// that pushes nothing and that nobody would hear (a unit's bone volumes on
// the ground) is not looked at at all; a listener added later hears the
// entry then.
bool gTriggerPass = true;
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if ((a->getCollisionFlags() | b->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) {
    if (!gTriggerPass) return;
    if (!Hears(a) && !Hears(b)) {
      // Contacts kept from when someone listened would still report.
      if (pair.m_algorithm) {
        pair.m_algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
      }
      return;
    }
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The group masks, and neither a kinematic trigger nor a simulated body
// meets a solid that is not simulated in its own instance (a unit's bone
// volumes or ragdoll limbs, and its body).
struct PairFilterCallback : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    int g = p0->m_collisionFilterGroup | p1->m_collisionFilterGroup;
    if (g != (kGroupTriggerKinematic | kGroupStatic) && g != (kGroupDynamic | kGroupStatic) &&
        g != (kGroupDynamic | kGroupKinematic))
      return true;
    return InstanceRootOf(static_cast<const btCollisionObject*>(p0->m_clientObject)) !=
           InstanceRootOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
};
PairFilterCallback gFilter;

}  // namespace

btOverlapFilterCallback* PairFilter() { return &gFilter; }

namespace {
// A collider riding on a body keeps its own collision object, placed once a
// step before the substeps (it does not move within them). Left "asleep",
// the world does not box it again each substep; it still meets what it
// touches, as if awake.
constexpr int kRides = 1;
bool Awake(const btCollisionObject* o) { return o->isActive() || o->getUserIndex2() == kRides; }

struct Dispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!Awake(a) && !Awake(b)) return false;
    return a->checkCollideWith(b) && b->checkCollideWith(a);
  }
};
}  // namespace

struct PhysicsServer::Move {
  btRigidBody* body;
  btTransform from, to;
};

struct PhysicsServer::ColliderWalk {
  Collider* collider;
  ColliderState* state;
  Node* node;
  unsigned long long seen;  // a version of the node the state had caught up with
};

struct PhysicsServer::Parked {
  Node* node;
  BodyState* state;
  unsigned long long version;
  Vector3 com;
  btTransform from, to;  // before and after the last step that moved it
  uint64_t movedAt;      // that step
  float step;            // its length
};

int MaskFor(int group) {
  constexpr int kAnyTrigger = kGroupTriggerBody | kGroupTriggerKinematic | kGroupTriggerStatic;
  switch (group) {
    case kGroupDynamic:
    case kGroupTriggerBody:
      return kGroupDynamic | kGroupKinematic | kGroupStatic | kAnyTrigger | kGroupQuery;
    case kGroupTriggerKinematic:
      return kGroupDynamic | kGroupKinematic | kGroupStatic | kGroupTriggerBody | kGroupTriggerStatic | kGroupQuery;
    case kGroupKinematic:
      return kGroupDynamic | kAnyTrigger | kGroupQuery;
    case kGroupStatic:
      return kGroupDynamic | kGroupTriggerBody | kGroupTriggerKinematic | kGroupQuery;
    case kGroupTriggerStatic:
      return kGroupDynamic | kGroupKinematic | kGroupTriggerBody | kGroupTriggerKinematic | kGroupQuery;
    default:
      return 0;
  }
}

int OwnGroupFor(const Collider& c, const RigidBody* body) {
  if (body) return c.isTrigger() && body->isKinematic() ? kGroupTriggerKinematic : kGroupTriggerBody;
  return c.isTrigger() ? kGroupTriggerStatic : kGroupStatic;
}

namespace {
// Bullet lays out its manifold and pair-algorithm pools up front (4096 of
// each by default: 3 ms of start-up). The largest level needs about 100 of
// each; past the pools Bullet takes kept blocks (physics_memory.h), as
// cheap once warm.
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}
}  // namespace

struct PhysicsServer::Bullet {
  btDefaultCollisionConfiguration config{PoolSizes()};
  Dispatcher dispatcher{&config};
  Broadphase broadphase{kGroupTriggerKinematic};
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

PhysicsServer::PhysicsServer() : bullet_(std::make_unique<Bullet>()) {
  bullet_->world.setGravity(ToBt(gravity_));
  // Boxes of objects at rest stay as they are; SyncIn boxes the static and
  // riding colliders it moves.
  bullet_->world.setForceUpdateAllAabbs(false);
  bullet_->dispatcher.setNearCallback(NearCallback);
  bullet_->world.getPairCache()->setOverlapFilterCallback(PairFilter());
  // Chains of jointed parts (ragdolls) need more passes to hold their limits.
  bullet_->world.getSolverInfo().m_numIterations = kSolverIterations;
  gDeactivationTime = kTimeToSleep;
  gServer = this;
}

void PhysicsServer::SetStepSettings(int substeps, int solverIterations) {
  substeps_ = std::max(1, substeps);
  bullet_->world.getSolverInfo().m_numIterations = std::max(1, solverIterations);
}

PhysicsServer::~PhysicsServer() {
  // Whatever is left (components outliving the scene) lets go of Bullet first.
  for (CharacterJoint* j : std::vector<CharacterJoint*>(joints_)) RemoveJoint(j);
  for (Collider* c : std::vector<Collider*>(colliders_)) RemoveCollider(c);
  for (RigidBody* b : std::vector<RigidBody*>(bodies_)) RemoveBody(b);
  if (gServer == this) gServer = nullptr;
}

PhysicsServer* PhysicsServer::Get() { return gServer; }

void PhysicsServer::SetGravity(Vector3 g) {
  gravity_ = g;
  bullet_->world.setGravity(ToBt(g));
  for (RigidBody* b : bodies_)
    if (auto* rb = b->state()->body.get(); rb && b->useGravity() && !b->isKinematic()) {
      rb->setGravity(ToBt(g));
      rb->activate(true);
    }
}

// ---- joining and leaving ----

void PhysicsServer::AddBody(RigidBody* b) {
  if (*b->state_) return;
  auto* s = new BodyState();
  s->seq = nextSeq_++;
  *b->state_ = s;
  bodies_.push_back(b);
  structureDirty_ = true;
  writeOrderDirty_ = true;
  unparkedDirty_ = true;
}

void PhysicsServer::RemoveBody(RigidBody* b) {
  BodyState* s = *b->state_;
  if (!s) return;
  for (CharacterJoint* j : std::vector<CharacterJoint*>(s->joints)) DropJoint(j);
  for (Collider* c : std::vector<Collider*>(s->children)) DetachCollider(c);
  // Triggers riding on this body become static or join another body.
  for (Collider* c : std::vector<Collider*>(s->riders)) DetachCollider(c);
  DropBodyFromWorld(b);
  delete s;
  *b->state_ = nullptr;
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
  writeOrder_.erase(std::remove(writeOrder_.begin(), writeOrder_.end(), b), writeOrder_.end());
  unparked_.erase(std::remove(unparked_.begin(), unparked_.end(), b), unparked_.end());
  pendingBodies_.erase(std::remove(pendingBodies_.begin(), pendingBodies_.end(), b), pendingBodies_.end());
  structureDirty_ = true;
  writeOrderDirty_ = true;
}

void PhysicsServer::BodyChanged(RigidBody* b) {
  BodyState* s = b->state();
  if (!s || !s->body) return;
  bool modeChanged = s->kinematicInWorld != b->isKinematic();
  // Mode and mass apply at once, so a velocity set right after sticks.
  DropBodyFromWorld(b);
  BuildBody(b);
  writeOrderDirty_ = true;
  if (modeChanged) RegroupRiders(b);
}

// Triggers riding on a body that turned kinematic or simulated change
// group in place: their pairs are found afresh, but the overlaps already
// known stay known, so nothing enters twice.
void PhysicsServer::RegroupRiders(RigidBody* b) {
  for (Collider* c : b->state()->riders) {
    ColliderState* s = c->state();
    int group = OwnGroupFor(*c, b);
    if (group == s->group) continue;
    s->group = group;
    bullet_->world.removeCollisionObject(s->object.get());
    bullet_->world.addCollisionObject(s->object.get(), group, MaskFor(group));
    bullet_->world.updateSingleAabb(s->object.get());
  }
}

void PhysicsServer::AddCollider(Collider* c) {
  if (*c->state_) return;
  auto* s = new ColliderState();
  s->seq = nextSeq_++;
  *c->state_ = s;
  colliders_.push_back(c);
  colliderWalkDirty_ = true;
  pendingColliders_.push_back(c);
  partsDirty_ = true;
}

void PhysicsServer::RemoveCollider(Collider* c) {
  ColliderState* s = *c->state_;
  if (!s) return;
  DetachCollider(c);
  ForgetPairs(c);
  delete s;
  *c->state_ = nullptr;
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
  pendingColliders_.erase(std::remove(pendingColliders_.begin(), pendingColliders_.end(), c), pendingColliders_.end());
  colliderWalkDirty_ = true;
}

void PhysicsServer::ColliderChanged(Collider* c) {
  if (!c->state()) return;
  c->state()->dirty = true;
  pendingColliders_.push_back(c);
  partsDirty_ = true;
}

void PhysicsServer::AddJoint(CharacterJoint* j) {
  if (*j->state_) return;
  *j->state_ = new JointState();
  joints_.push_back(j);
  jointsDirty_ = true;
}

void PhysicsServer::RemoveJoint(CharacterJoint* j) {
  JointState* s = *j->state_;
  if (!s) return;
  DropJoint(j);
  delete s;
  *j->state_ = nullptr;
  joints_.erase(std::remove(joints_.begin(), joints_.end(), j), joints_.end());
}

void PhysicsServer::JointChanged(CharacterJoint* j) {
  if (!j->state()) return;
  jointsDirty_ = true;  // the joint marked what changed
}

// ---- building ----

namespace {
struct Waker : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o->getActivationState() == ISLAND_SLEEPING && !o->isStaticOrKinematicObject()) o->activate(true);
    return true;
  }
};
// Wakes resting bodies whose boxes touch the given one.
void WakeBox(btDiscreteDynamicsWorld& world, const btVector3& lo, const btVector3& hi) {
  Waker w;
  const btVector3 pad(0.05f, 0.05f, 0.05f);
  world.getBroadphase()->aabbTest(lo - pad, hi + pad, w);
}
// Wakes resting bodies near an object that goes or moves.
void WakeAround(btDiscreteDynamicsWorld& world, btCollisionObject* o) {
  if (!o->getBroadphaseHandle()) return;
  WakeBox(world, o->getBroadphaseHandle()->m_aabbMin, o->getBroadphaseHandle()->m_aabbMax);
}
}  // namespace

void PhysicsServer::DropBodyFromWorld(RigidBody* b) {
  BodyState* s = b->state();
  if (s) {
    SettleParked(*s);
    UnlistParked(*s);
    s->parked = false;
  }
  if (s && s->body && s->inWorld) {
    WakeAround(bullet_->world, s->body.get());
    bullet_->world.removeRigidBody(s->body.get());
    s->inWorld = false;
  }
}

// Shape, mass and mode of a body from its current children; (re)adds it.
void PhysicsServer::BuildBody(RigidBody* b) {
  BodyState* s = b->state();
  Node* n = b->node();
  bool fresh = !s->body;
  btVector3 linVel(0, 0, 0), angVel(0, 0, 0);
  if (!fresh) {
    SettleParkedVelocity(*s);
    linVel = s->body->getLinearVelocity();
    angVel = s->body->getAngularVelocity();
  } else {
    linVel = ToBt(b->pendingVelocity_);
    angVel = ToBt(b->pendingAngularVelocity_);
  }
  // Pose of the body frame before the shape changes: the node's pose.
  // Simulated nodes carry the body's pose after each step, so the node is
  // right in every case (and a moved node means a jump anyway).
  btTransform nodePose = NodePose(n);

  if (s->shapeDirty || fresh) {
    std::sort(s->children.begin(), s->children.end(),
              [](Collider* x, Collider* y) { return x->state()->seq < y->state()->seq; });
    // Centre of mass: the children's centres weighted by volume.
    Vector3 com;
    float total = 0;
    std::vector<btTransform> local(s->children.size());
    btTransform invNode = NodePose(n).inverse();
    for (size_t i = 0; i < s->children.size(); i++) {
      local[i] = invNode * ShapeTransform(*s->children[i]);
      float v = std::max(1e-9f, s->children[i]->Volume(s->children[i]->state()->scale));
      com += FromBt(local[i].getOrigin()) * v;
      total += v;
    }
    s->com = total > 0 ? com / total : Vector3::Zero();
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(s->children.size()));
    for (size_t i = 0; i < s->children.size(); i++) {
      ColliderState* cs = s->children[i]->state();
      cs->childTransform = Offset(-s->com) * local[i];
      compound->addChildShape(cs->childTransform, cs->shape.get());
    }
    if (s->body) s->body->setCollisionShape(compound.get());
    s->compound = std::move(compound);
    s->retired.clear();
    s->shapeDirty = false;
  }

  btVector3 inertia(0, 0, 0);
  float mass = b->mass() > 0 ? b->mass() : 1;
  if (s->compound->getNumChildShapes() > 0) s->compound->calculateLocalInertia(mass, inertia);
  if (inertia.isZero()) inertia = btVector3(1, 1, 1) * (mass * 0.01f);
  // Thin limbs barely resist spinning about their length; in a jointed
  // chain that turns contact noise into endless twitching. A floor on each
  // axis (a quarter of the largest) keeps ragdolls calm at rest.
  inertia.setMax(btVector3(1, 1, 1) * (inertia.maxAxis() >= 0 ? inertia[inertia.maxAxis()] * 0.25f : 0));

  if (fresh) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, s->compound.get(), inertia);
    auto owned = std::make_unique<OwnedBody>(info);
    owned->instanceRoot = b->object()->instanceRoot();
    s->body = std::move(owned);
    s->body->setUserIndex(kKindBody);
    s->body->setUserPointer(b);
    s->body->setSleepingThresholds(kSleepLinear, kSleepAngular);
    // A little rolling resistance lets round shapes settle.
    s->body->setRollingFriction(0.02f);
    s->body->setSpinningFriction(0.02f);
  }
  btRigidBody* rb = s->body.get();
  static_cast<OwnedBody*>(rb)->hearing = Hearing{};  // its children may have changed
  btTransform pose = nodePose * Offset(s->com);
  rb->setWorldTransform(pose);
  rb->setInterpolationWorldTransform(pose);
  int group;
  if (b->isKinematic()) {
    rb->setMassProps(0, btVector3(0, 0, 0));
    // Otherwise the solver still sees the inertia the body was made with.
    rb->updateInertiaTensor();
    rb->setCollisionFlags((rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                          ~btCollisionObject::CF_STATIC_OBJECT);
    rb->forceActivationState(DISABLE_DEACTIVATION);
    group = kGroupKinematic;
  } else {
    rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->setMassProps(mass, inertia);
    rb->updateInertiaTensor();
    rb->forceActivationState(ACTIVE_TAG);
    rb->setDeactivationTime(0);
    rb->setLinearVelocity(linVel);
    rb->setAngularVelocity(angVel);
    group = kGroupDynamic;
    // Fast small parts would sink deep in one step: sweep them instead.
    if (s->compound->getNumChildShapes() > 0) {
      btVector3 lo, hi;
      s->compound->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 ext = hi - lo;
      float thin = std::min(ext.x(), std::min(ext.y(), ext.z()));
      rb->setCcdMotionThreshold(thin * 0.25f);
      rb->setCcdSweptSphereRadius(thin * 0.45f);
    }
  }
  rb->setDamping(Damping(b->drag()), Damping(b->angularDrag()));
  if (b->useGravity())
    rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  else
    rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // A body without solid colliders still moves but touches nothing.
  int mask = s->compound->getNumChildShapes() > 0 ? MaskFor(group) : 0;
  if (mask == 0)
    rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  else
    rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
  rb->setGravity(b->useGravity() && !b->isKinematic() ? ToBt(gravity_) : btVector3(0, 0, 0));
  // A kinematic body that touches nothing and holds no working joint (an
  // animated bone whose volume is a trigger of its own) has nothing for
  // Bullet to do: it waits outside the world, moved by SyncIn.
  bool workingJoint = false;
  for (CharacterJoint* j : s->joints)
    workingJoint = workingJoint || (j->state()->constraint && j->state()->constraint->isEnabled());
  s->parked = b->isKinematic() && mask == 0 && !workingJoint;
  if (!s->parked) {
    UnlistParked(*s);
    bullet_->world.addRigidBody(rb, mask ? group : 0, mask);
    bullet_->world.updateSingleAabb(rb);
    s->inWorld = true;
  }
  unparkedDirty_ = true;
  s->kinematicInWorld = b->isKinematic();
  s->lastVersion = n->version();
  s->lastLocalPosition = n->localPosition();
  s->lastLocalRotation = n->localRotation();
  s->depth = Depth(n);
  if (s->parked) ListParked(b);
  // Joints of both ends follow the new centre of mass.
  for (CharacterJoint* j : s->joints) {
    j->state()->framesDirty = true;
    jointsDirty_ = true;
  }
}

void PhysicsServer::DetachCollider(Collider* c) {
  ColliderState* s = c->state();
  if (!s || !s->attached) return;
  if (s->own) {
    if (s->body) {
      auto& riders = s->body->state()->riders;
      riders.erase(std::remove(riders.begin(), riders.end(), c), riders.end());
    }
    // Whatever rested on a solid collider must not hang in the air.
    if (!c->isTrigger()) WakeAround(bullet_->world, s->object.get());
    bullet_->world.removeCollisionObject(s->object.get());
    s->object.reset();
  } else if (s->body) {
    BodyState* bs = s->body->state();
    if (bs->body) WakeAround(bullet_->world, bs->body.get());
    bs->children.erase(std::remove(bs->children.begin(), bs->children.end(), c), bs->children.end());
    bs->retired.push_back(std::move(s->shape));
    bs->shapeDirty = true;
    pendingBodies_.push_back(s->body);
    partsDirty_ = true;
  }
  ForgetPairs(c);
  s->shape.reset();
  s->body = nullptr;
  s->own = false;
  s->attached = false;
}

// Puts the collider in the world as a compound child of its body (solid
// primitives on a body) or as an object of its own (static, trigger, mesh).
void PhysicsServer::AttachCollider(Collider* c) {
  ColliderState* s = c->state();
  RigidBody* body = c->attachedRigidBody();
  if (body && !body->state()) body = nullptr;
  bool isMesh = dynamic_cast<MeshCollider*>(c) != nullptr;
  bool child = body && !c->isTrigger() && !isMesh;
  s->scale = AbsScale(c->node());
  s->shape.reset(MakeShape(*c, s->scale));
  s->dirty = false;
  s->lastVersion = c->node()->version();
  if (!s->shape) return;  // an empty mesh: nothing to collide with
  s->shape->setUserPointer(c);
  s->body = body;
  s->attached = true;
  if (child) {
    s->own = false;
    body->state()->children.push_back(c);
    body->state()->shapeDirty = true;
    pendingBodies_.push_back(body);
    return;
  }
  s->own = true;
  if (body) body->state()->riders.push_back(c);
  auto owned = std::make_unique<OwnedObject>();
  owned->instanceRoot = c->object()->instanceRoot();
  s->object = std::move(owned);
  btCollisionObject* o = s->object.get();
  o->setCollisionShape(s->shape.get());
  o->setUserIndex(kKindCollider);
  o->setUserPointer(c);
  o->setWorldTransform(ShapeTransform(*c));
  int flags = 0;
  if (c->isTrigger() || body) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (body) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    o->setActivationState(ISLAND_SLEEPING);
    o->setUserIndex2(kRides);
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
    o->setActivationState(ISLAND_SLEEPING);
  }
  s->group = OwnGroupFor(*c, body);
  o->setCollisionFlags(flags);
  bullet_->world.addCollisionObject(o, s->group, MaskFor(s->group));
  bullet_->world.updateSingleAabb(o);
}

void PhysicsServer::DropJoint(CharacterJoint* j) {
  JointState* s = j->state();
  if (!s || !s->constraint) return;
  if (s->constraint->isEnabled()) bullet_->world.removeConstraint(s->constraint.get());
  s->constraint.reset();
  for (RigidBody* b : {s->bodyA, s->bodyB})
    if (b && b->state()) {
      auto& v = b->state()->joints;
      v.erase(std::remove(v.begin(), v.end(), j), v.end());
    }
  s->bodyA = s->bodyB = nullptr;
  s->framesDirty = s->limitsDirty = true;
}

void PhysicsServer::BuildJoint(CharacterJoint* j) {
  JointState* s = j->state();
  RigidBody* a = j->GetComponent<RigidBody>();
  RigidBody* b = j->connectedBody();
  if (!a || !a->state() || !a->state()->body) return;
  if (j->connectedBody_.raw() && (!b || !b->state() || !b->state()->body)) return;  // waits for its partner
  Quaternion basis = JointBasis(j->axis(), j->swingAxis());
  if (!s->restCaptured) {
    s->rest = b ? Quaternion::Inverse(b->node()->rotation()) * a->node()->rotation() : a->node()->rotation();
    s->restCaptured = true;
  }
  // Bullet measures the angles of its first body relative to its second,
  // so the joint's own body goes first and the parent (or the world) second.
  auto ownFrame = [&] { return ToBt(Vector3::Scale(j->anchor(), a->node()->lossyScale()) - a->state()->com, basis); };
  auto parentFrame = [&] {
    return b ? ToBt(Vector3::Scale(j->connectedAnchor(), b->node()->lossyScale()) - b->state()->com, s->rest * basis)
             : ToBt(j->connectedAnchor(), s->rest * basis);
  };
  if (!s->constraint) {
    btRigidBody& parent = b ? *b->state()->body : btTypedConstraint::getFixedBody();
    s->constraint =
        std::make_unique<btGeneric6DofSpring2Constraint>(*a->state()->body, parent, ownFrame(), parentFrame(), RO_XYZ);
    s->constraint->setLinearLowerLimit(btVector3(0, 0, 0));
    s->constraint->setLinearUpperLimit(btVector3(0, 0, 0));
    for (int i = 3; i < 6; i++) s->constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
    s->constraint->setEnabled(false);  // joins the world below once it has something to solve
    s->bodyA = a;
    s->bodyB = b;
    a->state()->joints.push_back(j);
    if (b) b->state()->joints.push_back(j);
    s->framesDirty = true;
    s->limitsDirty = true;
  }
  btGeneric6DofSpring2Constraint* con = s->constraint.get();
  const bool changed = s->framesDirty || s->limitsDirty;
  if (s->framesDirty) {
    con->setFrames(ownFrame(), parentFrame());
    s->framesDirty = false;
  }
  if (s->limitsDirty) {
    float lo = std::clamp(j->lowTwistLimit().limit, -180.0f, 180.0f);
    float hi = std::clamp(j->highTwistLimit().limit, -180.0f, 180.0f);
    if (lo > hi) std::swap(lo, hi);
    float s1 = std::clamp(j->swing1Limit().limit, 0.0f, 180.0f);
    float s2 = std::clamp(j->swing2Limit().limit, 0.0f, 180.0f);
    con->setAngularLowerLimit(btVector3(Rad(lo), Rad(-s1), Rad(-s2)));
    con->setAngularUpperLimit(btVector3(Rad(hi), Rad(s1), Rad(s2)));
    con->setBounce(3, std::max(j->lowTwistLimit().bounciness, j->highTwistLimit().bounciness));
    con->setBounce(4, j->swing1Limit().bounciness);
    con->setBounce(5, j->swing2Limit().bounciness);
    s->limitsDirty = false;
  }
  // Between two kinematic (or world-fixed) ends there is nothing to solve,
  // and such a joint stays out of the world: the solver walks every
  // constraint in it for each island, so thousands of idle joints of
  // animated units would cost more than the ragdolls themselves.
  bool aMoves = !a->isKinematic(), bMoves = b && !b->isKinematic();
  if (con->isEnabled() == (aMoves || bMoves)) {
    // A resting chain given new limits or anchors moves to them.
    if (changed && con->isEnabled()) {
      a->state()->body->activate(true);
      if (b) b->state()->body->activate(true);
    }
    return;
  }
  con->setEnabled(aMoves || bMoves);
  if (aMoves || bMoves) {
    for (RigidBody* end : {a, b})
      if (end && end->state()->parked) Unpark(end);
    bullet_->world.addConstraint(con, true);
    a->state()->body->activate(true);
    if (b) b->state()->body->activate(true);
  } else {
    bullet_->world.removeConstraint(con);
  }
}

void PhysicsServer::Flush() {
  if (Node::parentChanges() != parentChangesSeen_) {
    parentChangesSeen_ = Node::parentChanges();
    structureDirty_ = true;
  }
  if (!structureDirty_ && !partsDirty_ && !jointsDirty_) return;
  // A body joining or leaving, or a node taking a new parent, may change
  // which body any collider below it rides on: every collider and body is
  // looked at. Otherwise only the
  // colliders and bodies that changed are (an arrow shot, a unit's bones
  // turning ragdoll), in join order as the full walk would.
  const bool full = structureDirty_;
  structureDirty_ = partsDirty_ = jointsDirty_ = false;
  if (full) {
    FlushStructure();
  } else {
    auto bySeq = [](auto* x, auto* y) { return x->state()->seq < y->state()->seq; };
    std::sort(pendingColliders_.begin(), pendingColliders_.end(), bySeq);
    pendingColliders_.erase(std::unique(pendingColliders_.begin(), pendingColliders_.end()), pendingColliders_.end());
    for (Collider* c : pendingColliders_) Reattach(c);
    std::sort(pendingBodies_.begin(), pendingBodies_.end(), bySeq);
    pendingBodies_.erase(std::unique(pendingBodies_.begin(), pendingBodies_.end()), pendingBodies_.end());
    for (RigidBody* b : pendingBodies_) Rebuild(b);
  }
  pendingColliders_.clear();
  pendingBodies_.clear();
  // Joints that are new, wait for a partner, or whose ends or limits
  // changed; building one also refreshes whether it has anything to solve.
  for (CharacterJoint* j : joints_) {
    const JointState* s = j->state();
    if (!s->constraint || s->framesDirty || s->limitsDirty) BuildJoint(j);
  }
  structureDirty_ = partsDirty_ = jointsDirty_ = false;
}

// Puts the collider back if its body, trigger flag or geometry changed.
void PhysicsServer::Reattach(Collider* c) {
  ColliderState* s = c->state();
  RigidBody* want = c->attachedRigidBody();
  if (want && !want->state()) want = nullptr;
  if (!s->attached || s->dirty || s->body != want) {
    DetachCollider(c);
    AttachCollider(c);
  }
}

void PhysicsServer::Rebuild(RigidBody* b) {
  BodyState* s = b->state();
  if (!s->body || s->shapeDirty) {
    DropBodyFromWorld(b);
    BuildBody(b);
  }
}

void PhysicsServer::FlushStructure() {
  for (Collider* c : colliders_) Reattach(c);
  for (RigidBody* b : bodies_) Rebuild(b);
}

void SettleParkedVelocity(BodyState& s) {
  if (PhysicsServer* server = PhysicsServer::Get()) server->SettleParked(s);
}

void PhysicsServer::SettleParked(BodyState& s) {
  if (s.parkedIndex < 0 || !s.body) return;
  const Parked& p = parked_[static_cast<size_t>(s.parkedIndex)];
  btRigidBody* rb = s.body.get();
  rb->setWorldTransform(p.to);
  rb->setInterpolationWorldTransform(p.to);
  // Still since the last step began: at rest.
  btVector3 lin(0, 0, 0), ang(0, 0, 0);
  if (p.movedAt == steps_ && p.step > 0) btTransformUtil::calculateVelocity(p.from, p.to, p.step, lin, ang);
  rb->setLinearVelocity(lin);
  rb->setAngularVelocity(ang);
}

// From the body as built: it rests where its node is.
void PhysicsServer::ListParked(RigidBody* b) {
  BodyState* s = b->state();
  const btTransform& pose = s->body->getWorldTransform();
  Parked p{b->node(), s, b->node()->version(), s->com, pose, pose, 0, 0};
  if (s->parkedIndex >= 0) {
    parked_[static_cast<size_t>(s->parkedIndex)] = p;
    return;
  }
  s->parkedIndex = static_cast<int>(parked_.size());
  parked_.push_back(p);
}

void PhysicsServer::UnlistParked(BodyState& s) {
  if (s.parkedIndex < 0) return;
  const auto i = static_cast<size_t>(s.parkedIndex);
  s.lastVersion = parked_[i].version;  // the pose SettleParked writes
  if (i + 1 != parked_.size()) {
    parked_[i] = parked_.back();
    parked_[i].state->parkedIndex = static_cast<int>(i);
  }
  parked_.pop_back();
  s.parkedIndex = -1;
}

// A parked body joins the world as it was built: it has a joint to hold now.
void PhysicsServer::Unpark(RigidBody* b) {
  BodyState* s = b->state();
  btRigidBody* rb = s->body.get();
  SettleParked(*s);
  UnlistParked(*s);
  unparkedDirty_ = true;
  s->parked = false;
  bullet_->world.addRigidBody(rb, 0, 0);
  bullet_->world.updateSingleAabb(rb);
  s->inWorld = true;
}

// ---- stepping ----

namespace {
// The walks below ask for the nodes a few items ahead: each is a cache miss
// of its own, and the loads overlap instead of waiting in turn.
constexpr size_t kLookAhead = 8;
void Prefetch(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  for (size_t k = 0; k < sizeof(Node); k += 64) __builtin_prefetch(p + k);
}
}  // namespace

void PhysicsServer::SyncIn() {
  // Where Bullet would have put the parked bodies. Their Bullet bodies and
  // velocities (the step's move over the step's length) are brought up to
  // date only if someone asks.
  for (size_t i = 0; i < parked_.size(); i++) {
    if (i + kLookAhead < parked_.size()) Prefetch(parked_[i + kLookAhead].node);
    Parked& p = parked_[i];
    const unsigned long long version = p.node->version();
    if (version == p.version) continue;
    p.from = p.to;
    p.to = NodePose(p.node) * Offset(p.com);
    p.movedAt = steps_;
    p.step = stepLength_;
    p.version = version;
  }
  if (unparkedDirty_) {
    unparked_.clear();
    for (RigidBody* b : bodies_)
      if (b->state()->body && !b->state()->parked) unparked_.push_back(b);
    unparkedDirty_ = false;
  }
  for (RigidBody* b : unparked_) {
    BodyState* s = b->state();
    Node* n = b->node();
    if (n->version() == s->lastVersion) continue;
    if (b->isKinematic()) {
      // Moved over the step's substeps, so Bullet sees a steady velocity.
      moving_.push_back({s->body.get(), s->body->getWorldTransform(), NodePose(n) * Offset(s->com)});
      s->lastVersion = n->version();
    } else if (n->localPosition() != s->lastLocalPosition || n->localRotation() != s->lastLocalRotation) {
      // The node itself was moved: the body jumps there. A parent moving
      // alone does not drag a simulated body along.
      btTransform t = NodePose(n) * Offset(s->com);
      s->body->setWorldTransform(t);
      s->body->setInterpolationWorldTransform(t);
      s->body->activate(true);
      s->lastLocalPosition = n->localPosition();
      s->lastLocalRotation = n->localRotation();
      s->lastVersion = n->version();
    }
  }
  if (colliderWalkDirty_) {
    colliderWalk_.clear();
    for (Collider* c : colliders_) colliderWalk_.push_back({c, c->state(), c->node(), ~0ull});
    colliderWalkDirty_ = false;
  }
  for (size_t i = 0; i < colliderWalk_.size(); i++) {
    if (i + kLookAhead < colliderWalk_.size()) {
      const ColliderWalk& next = colliderWalk_[i + kLookAhead];
      Prefetch(next.node);
      __builtin_prefetch(next.state);
      __builtin_prefetch(next.collider);
    }
    ColliderWalk& w = colliderWalk_[i];
    Node* n = w.node;
    const unsigned long long version = n->version();
    if (version == w.seen) continue;
    ColliderState* s = w.state;
    if (!s->attached) continue;
    w.seen = version;
    if (version == s->lastVersion) continue;
    s->lastVersion = version;
    Collider* c = w.collider;
    if (AbsScale(n) != s->scale) {
      // Rescaled: rebuilt before the step.
      s->dirty = true;
      pendingColliders_.push_back(c);
      partsDirty_ = true;
      continue;
    }
    if (s->own) {
      btCollisionObject* o = s->object.get();
      o->setWorldTransform(ShapeTransform(*c));
      if (s->body) {
        bullet_->world.updateSingleAabb(o);
        continue;
      }
      const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
      btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
      bullet_->world.updateSingleAabb(o);
      // A solid one wakes what rested on it where it was and where it is.
      if (!c->isTrigger() && anySleeping_) {
        lo.setMin(proxy->m_aabbMin);
        hi.setMax(proxy->m_aabbMax);
        WakeBox(bullet_->world, lo, hi);
      }
    } else if (s->body && s->body->isKinematic() && c->node() != s->body->node()) {
      // A collider on a child of a kinematic body may have moved within it.
      BodyState* bs = s->body->state();
      btTransform local = Offset(-bs->com) * NodePose(s->body->node()).inverse() * ShapeTransform(*c);
      if (!(local == s->childTransform)) {
        auto it = std::find(bs->children.begin(), bs->children.end(), c);
        s->childTransform = local;
        bs->compound->updateChildTransform(static_cast<int>(it - bs->children.begin()), local);
      }
    }
  }
  if (structureDirty_ || partsDirty_) Flush();
}

void PhysicsServer::WriteBack() {
  if (writeOrderDirty_) {
    writeOrder_.clear();
    for (RigidBody* b : bodies_)
      if (b->state()->body && !b->isKinematic()) writeOrder_.push_back(b);
    std::stable_sort(writeOrder_.begin(), writeOrder_.end(),
                     [](RigidBody* x, RigidBody* y) { return x->state()->depth < y->state()->depth; });
    writeOrderDirty_ = false;
  }
  // Bodies fall asleep only inside a step: until the next one, this says
  // whether moving a static solid can have anyone to wake.
  anySleeping_ = false;
  for (RigidBody* b : writeOrder_) {
    if (b->isKinematic()) continue;
    BodyState* s = b->state();
    Node* n = b->node();
    if (s->body->getActivationState() == ISLAND_SLEEPING) anySleeping_ = true;
    if (!s->body->isActive() && n->version() == s->lastVersion) continue;
    btTransform t = s->body->getWorldTransform() * Offset(-s->com);
    n->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
    s->lastLocalPosition = n->localPosition();
    s->lastLocalRotation = n->localRotation();
    s->lastVersion = n->version();
  }
}

Collider* ColliderOf(const btCollisionObject* o, int childIndex) {
  if (o->getUserIndex() == kKindCollider) return static_cast<Collider*>(o->getUserPointer());
  if (o->getUserIndex() == kKindBody) {
    auto* b = static_cast<RigidBody*>(o->getUserPointer());
    auto& ch = b->state()->children;
    if (childIndex >= 0 && childIndex < static_cast<int>(ch.size())) return ch[static_cast<size_t>(childIndex)];
    if (ch.size() == 1) return ch[0];
  }
  return nullptr;
}

int PhysicsServer::jointsInWorld() const { return bullet_->world.getNumConstraints(); }
int PhysicsServer::kinematicTriggerCount() const { return bullet_->broadphase.kinematicTriggerCount(); }

void* PhysicsServer::nativeWorld() const { return &bullet_->world; }

btDiscreteDynamicsWorld& BulletWorldOf(const PhysicsServer& server) {
  return *static_cast<btDiscreteDynamicsWorld*>(server.nativeWorld());
}

void PhysicsServer::ReportTriggers() {
  // Buffers kept between steps: reporting allocates nothing once warm.
  std::vector<TriggerPair>& now = pairsNow_;
  now.clear();
  int count = bullet_->dispatcher.getNumManifolds();
  for (int i = 0; i < count; i++) {
    btPersistentManifold* m = bullet_->dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // Only pairs where a trigger takes part report.
    bool t0 = o0->getUserIndex() == kKindCollider && static_cast<Collider*>(o0->getUserPointer())->isTrigger();
    bool t1 = o1->getUserIndex() == kKindCollider && static_cast<Collider*>(o1->getUserPointer())->isTrigger();
    if (!t0 && !t1) continue;
    for (int k = 0; k < m->getNumContacts(); k++) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > 0) continue;
      Collider* a = ColliderOf(o0, p.m_index0);
      Collider* b = ColliderOf(o1, p.m_index1);
      if (!a || !b || a == b) continue;
      RigidBody* ba = a->state()->body;
      if (ba && ba == b->state()->body) continue;  // parts of one body
      uint64_t sa = a->state()->seq, sb = b->state()->seq;
      if (sa > sb) {
        std::swap(sa, sb);
        std::swap(a, b);
      }
      now.push_back({sa, sb, a, b});
    }
  }
  auto less = [](const TriggerPair& x, const TriggerPair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
  auto same = [](const TriggerPair& x, const TriggerPair& y) { return x.a == y.a && x.b == y.b; };
  std::sort(now.begin(), now.end(), less);
  now.erase(std::unique(now.begin(), now.end(), same), now.end());
  // Entered: in now, not in the last step's pairs (both sorted).
  std::vector<TriggerPair>& entered = pairsEntered_;
  entered.clear();
  std::set_difference(now.begin(), now.end(), pairs_.begin(), pairs_.end(), std::back_inserter(entered), less);
  pairs_.swap(now);
  for (const TriggerPair& e : entered) {
    Collider *a = e.ca, *b = e.cb;
    // An earlier report may have switched either of them off.
    auto live = [](Collider* c) { return c->Alive() && c->state() && c->state()->attached; };
    if (!live(a) || !live(b)) continue;
    Scene::SendTriggerEnter(a->object(), *b);
    if (!live(a) || !live(b)) continue;
    Scene::SendTriggerEnter(b->object(), *a);
  }
}

void PhysicsServer::ForgetPairs(Collider* c) {
  if (!c->state()) return;
  uint64_t seq = c->state()->seq;
  pairs_.erase(
      std::remove_if(pairs_.begin(), pairs_.end(), [seq](const TriggerPair& p) { return p.a == seq || p.b == seq; }),
      pairs_.end());
}

void PhysicsServer::PhysicsStep(float dt) {
  Flush();
  steps_++;
  stepLength_ = dt;
  SyncIn();
  const float h = dt / static_cast<float>(substeps_);
  for (int k = 1; k <= substeps_; k++) {
    float f = static_cast<float>(k) / static_cast<float>(substeps_);
    for (auto& m : moving_) {
      btTransform t(m.from.getRotation().slerp(m.to.getRotation(), f), m.from.getOrigin().lerp(m.to.getOrigin(), f));
      m.body->setWorldTransform(t);
    }
    gTriggerPass = k == substeps_;
    VOLLEY_LIBRARY_SCOPE(Physics);
    bullet_->world.stepSimulation(h, 0, h);
  }
  moving_.clear();
  WriteBack();
  ReportTriggers();
}

}  // namespace volley
