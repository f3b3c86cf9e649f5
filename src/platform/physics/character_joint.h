// A character joint: twist about `axis` between the low and high twist
// limits, swing about `swingAxis` (swing 1) and about the axis
// perpendicular to both (swing 2). Axes and the anchor are in the joint
// node's local space, the connected anchor in the connected body's.
#pragma once

#include "platform/core/component.h"
#include "platform/core/field_traits.h"
#include "platform/core/math.h"
#include "platform/physics/rigid_body.h"

namespace volley {

struct JointState;

struct SoftJointLimit {
  float limit = 0;  // degrees
  float bounciness = 0;
  float contactDistance = 0;
  static void Describe(RecordBuilder<SoftJointLimit>& b);
  bool operator==(const SoftJointLimit& o) const {
    return limit == o.limit && bounciness == o.bounciness && contactDistance == o.contactDistance;
  }
};

class CharacterJoint : public Component {
  VOLLEY_COMPONENT(CharacterJoint)
 public:
  CharacterJoint() = default;
  CharacterJoint(const CharacterJoint& o);
  ~CharacterJoint() override;

  // Null joins the body to a fixed point in the world.
  RigidBody* connectedBody() const { return connectedBody_.get(); }
  void SetConnectedBody(RigidBody* b);
  Vector3 anchor() const { return anchor_; }
  void SetAnchor(Vector3 a);
  Vector3 axis() const { return axis_; }
  void SetAxis(Vector3 a);
  Vector3 swingAxis() const { return swingAxis_; }
  void SetSwingAxis(Vector3 a);
  // While automatic configuration is on, the connected anchor is worked out
  // from the anchor's world position whenever the joint is (re)built: when
  // it joins the world and when the anchor or connected body changes.
  Vector3 connectedAnchor() const;
  void SetConnectedAnchor(Vector3 a);
  bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
  void SetAutoConfigureConnectedAnchor(bool on);

  SoftJointLimit lowTwistLimit() const { return lowTwistLimit_; }
  void SetLowTwistLimit(SoftJointLimit l);
  SoftJointLimit highTwistLimit() const { return highTwistLimit_; }
  void SetHighTwistLimit(SoftJointLimit l);
  SoftJointLimit swing1Limit() const { return swing1Limit_; }
  void SetSwing1Limit(SoftJointLimit l);
  SoftJointLimit swing2Limit() const { return swing2Limit_; }
  void SetSwing2Limit(SoftJointLimit l);

  // The joint's rest orientation of the connected side, captured when the
  // joint was first built: the relative rotation that counts as zero angles.
  Quaternion restRelativeRotation() const;

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;
  void Validate(FieldErrors& errors) const override;

  JointState* state() const { return *state_; }

 protected:
  Ref<RigidBody> connectedBody_;
  Vector3 anchor_;
  Vector3 axis_{1, 0, 0};
  Vector3 swingAxis_{0, 1, 0};
  Vector3 connectedAnchor_;
  bool autoConfigureConnectedAnchor_ = true;
  SoftJointLimit lowTwistLimit_{-20, 0, 0};
  SoftJointLimit highTwistLimit_{70, 0, 0};
  SoftJointLimit swing1Limit_{40, 0, 0};
  SoftJointLimit swing2Limit_{40, 0, 0};

 private:
  friend class PhysicsServer;
  void LimitsChanged();
  void FramesChanged();
  NoCopy<JointState*> state_;
  NoCopy<bool> anchorConfigured_;
};

}  // namespace volley
