/*
 * Keeps a body's settings in its own fields and passes changes to the physics server while state_
 * is set. Enabling asks the server to add the body; disabling, destroying and destructing ask it
 * to remove it. Setters store the value first, so one set outside the world is kept until the body
 * joins. Velocities take a second path: they go straight to the Bullet body when there is one and
 * are also, or instead, kept in the pending fields.
 */
#include "platform/physics/rigid_body.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/physics/internal/bullet_parts.h"
#include "platform/physics/physics_server.h"

namespace volley {

namespace {
// Makes the protected fields nameable for the registration below. The using-declarations still
// refer to RigidBody's own members, so &BodyAccess::mass_ works on any RigidBody and no BodyAccess
// is ever created.
struct BodyAccess : RigidBody {
  using RigidBody::angularDrag_;
  using RigidBody::drag_;
  using RigidBody::isKinematic_;
  using RigidBody::mass_;
  using RigidBody::useGravity_;
};

btRigidBody* Live(BodyState* s) { return s && s->body ? s->body.get() : nullptr; }
// For reading its velocity: a parked body's is worked out on demand.
btRigidBody* Settled(BodyState* s) {
  if (s) SettleParkedVelocity(*s);
  return Live(s);
}
}  // namespace

// state_ is left out of the list, so the copy does not take over the original's Bullet body. The
// pending velocities come along, not the speed the original currently has in the world.
RigidBody::RigidBody(const RigidBody& o)
    : Component(o),
      mass_(o.mass_),
      isKinematic_(o.isKinematic_),
      useGravity_(o.useGravity_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      pendingVelocity_(o.pendingVelocity_),
      pendingAngularVelocity_(o.pendingAngularVelocity_) {}

RigidBody::~RigidBody() {
  if (*state_)
    if (auto* s = PhysicsServer::Get()) s->RemoveBody(this);
}

void RigidBody::OnEnabled() {
  if (auto* s = PhysicsServer::Get()) s->AddBody(this);
}
void RigidBody::OnDisabled() {
  if (auto* s = PhysicsServer::Get()) s->RemoveBody(this);
}
void RigidBody::OnDestroyed() {
  if (auto* s = PhysicsServer::Get()) s->RemoveBody(this);
}

void RigidBody::SetMass(float m) {
  // Zero, negative and NaN all fail the comparison and become 1e-4, which keeps the division by
  // mass_ in AddForce away from zero.
  mass_ = m > 0 ? m : 1e-4f;
  if (auto* s = PhysicsServer::Get(); s && *state_) s->BodyChanged(this);
}
void RigidBody::SetKinematic(bool k) {
  if (k == isKinematic_) return;
  isKinematic_ = k;
  if (auto* s = PhysicsServer::Get(); s && *state_) s->BodyChanged(this);
}
void RigidBody::SetUseGravity(bool g) {
  if (g == useGravity_) return;
  useGravity_ = g;
  if (auto* s = PhysicsServer::Get(); s && *state_) s->BodyChanged(this);
}
void RigidBody::SetDrag(float d) {
  // A NaN also ends up as 0: the comparison inside std::max fails and its first argument is
  // returned.
  drag_ = std::max(0.0f, d);
  if (auto* s = PhysicsServer::Get(); s && *state_) s->BodyChanged(this);
}
void RigidBody::SetAngularDrag(float d) {
  angularDrag_ = std::max(0.0f, d);
  if (auto* s = PhysicsServer::Get(); s && *state_) s->BodyChanged(this);
}

Vector3 RigidBody::velocity() const {
  if (auto* b = Settled(*state_)) return FromBt(b->getLinearVelocity());
  return pendingVelocity_;
}
void RigidBody::SetVelocity(Vector3 v) {
  // Stored even while the body is live; for a live kinematic body this is the only effect of the
  // call.
  pendingVelocity_ = v;
  if (auto* b = Live(*state_)) {
    if (isKinematic_) return;  // a kinematic body's velocity comes from its node
    b->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so without this the new velocity would wait until
    // something else woke it.
    b->activate(true);
  }
}
Vector3 RigidBody::angularVelocity() const {
  if (auto* b = Settled(*state_)) return FromBt(b->getAngularVelocity());
  return pendingAngularVelocity_;
}
void RigidBody::SetAngularVelocity(Vector3 w) {
  pendingAngularVelocity_ = w;
  if (auto* b = Live(*state_)) {
    if (isKinematic_) return;
    b->setAngularVelocity(ToBt(w));
    b->activate(true);
  }
}

// Without a Bullet body, Impulse and VelocityChange add to the pending velocity, while Force and
// Acceleration are dropped because there is no step for them to act over.
void RigidBody::AddForce(Vector3 v, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = Live(*state_);
  switch (mode) {
    case ForceMode::Force:
      if (b) b->applyCentralForce(ToBt(v));
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass again, so an acceleration of 3 on a mass of 2 goes in
      // as a force of 6.
      if (b) b->applyCentralForce(ToBt(v * mass_));
      break;
    case ForceMode::Impulse:
      if (b)
        b->applyCentralImpulse(ToBt(v));
      else
        pendingVelocity_ += v / mass_;
      break;
    case ForceMode::VelocityChange:
      if (b)
        b->setLinearVelocity(b->getLinearVelocity() + ToBt(v));
      else
        pendingVelocity_ += v;
      break;
  }
  if (b) b->activate(true);
}

void RigidBody::AddTorque(Vector3 v, ForceMode mode) {
  btRigidBody* b = Live(*state_);
  // Unlike AddForce, nothing is saved up here: outside the world every mode is dropped.
  if (isKinematic_ || !b) return;
  switch (mode) {
    case ForceMode::Force:
      b->applyTorque(ToBt(v));
      break;
    case ForceMode::Acceleration:
      b->applyTorque(ToBt(v * mass_));
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(ToBt(v));
      break;
    case ForceMode::VelocityChange:
      b->setAngularVelocity(b->getAngularVelocity() + ToBt(v));
      break;
  }
  b->activate(true);
}

void RigidBody::WakeUp() {
  if (auto* b = Live(*state_)) b->activate(true);
}
bool RigidBody::IsSleeping() const {
  auto* b = Live(*state_);
  return b && b->getActivationState() == ISLAND_SLEEPING;
}
Vector3 RigidBody::worldCenterOfMass() const {
  // The offset is in the node's own axes, so it is rotated before it is added. Without a state the
  // result is simply the node's position.
  Vector3 com = *state_ ? (*state_)->com : Vector3::Zero();
  return node()->position() + node()->rotation() * com;
}

void RigidBody::Validate(FieldErrors& errors) const {
  // Every body may be switched to simulated later (ragdolls start kinematic).
  if (!(mass_ > 0)) errors.Fail("mass", "a mass above 0");
  if (drag_ < 0) errors.Fail("drag", "a drag of at least 0");
  if (angularDrag_ < 0) errors.Fail("angularDrag", "an angular drag of at least 0");
}

VOLLEY_REGISTER(RigidBody) {
  t.Field("mass", &BodyAccess::mass_);
  t.Field("isKinematic", &BodyAccess::isKinematic_);
  t.Field("useGravity", &BodyAccess::useGravity_);
  t.Field("drag", &BodyAccess::drag_);
  t.Field("angularDrag", &BodyAccess::angularDrag_);
}

}  // namespace volley
