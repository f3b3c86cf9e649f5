/*
 * Holds a character joint's settings and passes their changes on to the PhysicsServer, which owns
 * the simulated joint. Enabling works out the connected anchor if that is automatic, then adds the
 * joint; disabling or destroying removes it. While the joint has server state, a setter for limits
 * or frames raises a dirty flag there and notifies the server, whereas a new connected body takes
 * the joint out and puts it back in. Without that state the setters only store values. Validate
 * checks the settings as they stand in the fields.
 */
#include "platform/physics/character_joint.h"

#include "platform/core/fields.h"
#include "platform/physics/internal/bullet_parts.h"
#include "platform/physics/physics_server.h"

namespace volley {

namespace {
// Re-exports the protected fields so that registration can form member pointers to them. No
// JointAccess object is created; the pointers apply to a plain CharacterJoint.
struct JointAccess : CharacterJoint {
  using CharacterJoint::anchor_;
  using CharacterJoint::autoConfigureConnectedAnchor_;
  using CharacterJoint::axis_;
  using CharacterJoint::connectedAnchor_;
  using CharacterJoint::connectedBody_;
  using CharacterJoint::highTwistLimit_;
  using CharacterJoint::lowTwistLimit_;
  using CharacterJoint::swing1Limit_;
  using CharacterJoint::swing2Limit_;
  using CharacterJoint::swingAxis_;
};

// NaN fails both comparisons, so Validate reports it as out of range.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }
}  // namespace

void SoftJointLimit::Describe(RecordBuilder<SoftJointLimit>& b) {
  b.Field("limit", &SoftJointLimit::limit);
  b.Field("bounciness", &SoftJointLimit::bounciness);
  b.Field("contactDistance", &SoftJointLimit::contactDistance);
}

// state_ and anchorConfigured_ are left out on purpose of the list: a copy starts without server
// state and gets its own when it is enabled.
CharacterJoint::CharacterJoint(const CharacterJoint& o)
    : Component(o),
      connectedBody_(o.connectedBody_),
      anchor_(o.anchor_),
      axis_(o.axis_),
      swingAxis_(o.swingAxis_),
      connectedAnchor_(o.connectedAnchor_),
      autoConfigureConnectedAnchor_(o.autoConfigureConnectedAnchor_),
      lowTwistLimit_(o.lowTwistLimit_),
      highTwistLimit_(o.highTwistLimit_),
      swing1Limit_(o.swing1Limit_),
      swing2Limit_(o.swing2Limit_) {}

CharacterJoint::~CharacterJoint() {
  if (*state_)
    if (auto* s = PhysicsServer::Get()) s->RemoveJoint(this);
}

void CharacterJoint::OnEnabled() {
  if (autoConfigureConnectedAnchor_) {
    // Worked out now so that readers before the first step see it.
    Vector3 world = node()->TransformPoint(anchor_);
    RigidBody* b = connectedBody_.get();
    // With a joint anchor at world (0, 2, 0) and an unrotated, unscaled body node at (0, 1, 0),
    // the connected anchor becomes (0, 1, 0). Without a body it stays in world space. This must
    // come before AddJoint, which hands the joint to the server.
    connectedAnchor_ = b ? b->node()->InverseTransformPoint(world) : world;
    *anchorConfigured_ = true;
  }
  if (auto* s = PhysicsServer::Get()) s->AddJoint(this);
}
void CharacterJoint::OnDisabled() {
  if (auto* s = PhysicsServer::Get()) s->RemoveJoint(this);
}
void CharacterJoint::OnDestroyed() {
  if (auto* s = PhysicsServer::Get()) s->RemoveJoint(this);
}

void CharacterJoint::SetConnectedBody(RigidBody* b) {
  connectedBody_ = Ref<RigidBody>(b);
  // A new partner means a new rest pose and a new joint.
  if (auto* s = PhysicsServer::Get(); s && *state_) {
    // Out first, then in again through OnEnabled, which also recomputes an automatic anchor in the
    // new body's space.
    s->RemoveJoint(this);
    if (isActiveAndEnabled()) OnEnabled();
  }
}
void CharacterJoint::SetAnchor(Vector3 a) {
  anchor_ = a;
  // The connected anchor follows the anchor, so both sides still name the same world point. An
  // inactive joint skips this because OnEnabled will do it.
  if (autoConfigureConnectedAnchor_ && isActiveAndEnabled()) {
    Vector3 world = node()->TransformPoint(anchor_);
    RigidBody* b = connectedBody_.get();
    connectedAnchor_ = b ? b->node()->InverseTransformPoint(world) : world;
  }
  FramesChanged();
}
void CharacterJoint::SetAxis(Vector3 a) {
  axis_ = a;
  FramesChanged();
}
void CharacterJoint::SetSwingAxis(Vector3 a) {
  swingAxis_ = a;
  FramesChanged();
}
Vector3 CharacterJoint::connectedAnchor() const { return connectedAnchor_; }
void CharacterJoint::SetConnectedAnchor(Vector3 a) {
  connectedAnchor_ = a;
  FramesChanged();
}
// Recomputes nothing by itself; the new setting counts from the next OnEnabled or SetAnchor.
void CharacterJoint::SetAutoConfigureConnectedAnchor(bool on) { autoConfigureConnectedAnchor_ = on; }

void CharacterJoint::SetLowTwistLimit(SoftJointLimit l) {
  lowTwistLimit_ = l;
  LimitsChanged();
}
void CharacterJoint::SetHighTwistLimit(SoftJointLimit l) {
  highTwistLimit_ = l;
  LimitsChanged();
}
void CharacterJoint::SetSwing1Limit(SoftJointLimit l) {
  swing1Limit_ = l;
  LimitsChanged();
}
void CharacterJoint::SetSwing2Limit(SoftJointLimit l) {
  swing2Limit_ = l;
  LimitsChanged();
}

Quaternion CharacterJoint::restRelativeRotation() const {
  // Identity until the rest pose has been captured, so callers can't tell "not built yet" from a
  // rest pose without rotation.
  return *state_ && (*state_)->restCaptured ? (*state_)->rest : Quaternion::Identity();
}

void CharacterJoint::LimitsChanged() {
  // The flag is raised before the server is told, so it is already set when JointChanged runs.
  // Limits and frames have separate flags.
  if (*state_) (*state_)->limitsDirty = true;
  if (auto* s = PhysicsServer::Get(); s && *state_) s->JointChanged(this);
}
void CharacterJoint::FramesChanged() {
  if (*state_) (*state_)->framesDirty = true;
  if (auto* s = PhysicsServer::Get(); s && *state_) s->JointChanged(this);
}

void CharacterJoint::Validate(FieldErrors& errors) const {
  if (!GetComponent<RigidBody>()) errors.Fail("type", "a RigidBody on the joint's own object");
  if (connectedBody_.raw() && connectedBody_.raw() == GetComponent<RigidBody>())
    errors.Fail("connectedBody", "another object's rigid body, not the joint's own");
  // A joint to a fixed world point is therefore valid only with automatic configuration off and
  // the connected anchor given by hand.
  if (autoConfigureConnectedAnchor_ && !connectedBody_.raw())
    errors.Fail("connectedBody", "a connected body (automatic configuration of the connected anchor needs one)");
  if (axis_.SqrMagnitude() < 1e-8f) errors.Fail("axis", "a non-zero axis");
  // The cross product vanishes for parallel axes and for a zero one: (1, 0, 0) with (2, 0, 0)
  // gives 0 and fails, while the defaults give length 1.
  if (Vector3::Cross(axis_, swingAxis_).SqrMagnitude() < 1e-8f)
    errors.Fail("swingAxis", "a non-zero axis not parallel to 'axis'");
  if (!InRange(lowTwistLimit_.limit, -180, 180)) errors.Fail("lowTwistLimit", "a limit from -180 to 180 degrees");
  if (!InRange(highTwistLimit_.limit, -180, 180)) errors.Fail("highTwistLimit", "a limit from -180 to 180 degrees");
  if (lowTwistLimit_.limit > highTwistLimit_.limit)
    errors.Fail("lowTwistLimit", "a low twist limit no higher than the high twist limit");
  if (!InRange(swing1Limit_.limit, 0, 180)) errors.Fail("swing1Limit", "a limit from 0 to 180 degrees");
  if (!InRange(swing2Limit_.limit, 0, 180)) errors.Fail("swing2Limit", "a limit from 0 to 180 degrees");
}

VOLLEY_REGISTER(CharacterJoint) {
  t.Field("connectedBody", &JointAccess::connectedBody_);
  t.Field("anchor", &JointAccess::anchor_);
  t.Field("axis", &JointAccess::axis_);
  t.Field("swingAxis", &JointAccess::swingAxis_);
  t.Field("connectedAnchor", &JointAccess::connectedAnchor_);
  t.Field("autoConfigureConnectedAnchor", &JointAccess::autoConfigureConnectedAnchor_);
  t.Field("lowTwistLimit", &JointAccess::lowTwistLimit_);
  t.Field("highTwistLimit", &JointAccess::highTwistLimit_);
  t.Field("swing1Limit", &JointAccess::swing1Limit_);
  t.Field("swing2Limit", &JointAccess::swing2Limit_);
}

}  // namespace volley
