// A rigid body: the node it sits on moves with the simulation (simulated)
// or drives it (kinematic). Colliders on the object and its descendants,
// down to the next rigid body, make up its shape; trigger colliders and
// meshes ride along with the body but give it no shape or mass.
// A simulated body owns its world pose: ancestors moving do not drag it
// (a ragdoll bone under its walking unit stays where it fell), while
// setting the body's own node puts the body there.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class PhysicsServer;
struct BodyState;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class RigidBody : public Component {
  VOLLEY_COMPONENT(RigidBody)
 public:
  RigidBody() = default;
  RigidBody(const RigidBody& o);
  ~RigidBody() override;

  float mass() const { return mass_; }
  void SetMass(float m);
  bool isKinematic() const { return isKinematic_; }
  // A kinematic body follows its node; a simulated one writes its node.
  void SetKinematic(bool k);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool g);
  // Drag per second: velocity shrinks by about drag * dt per step.
  float drag() const { return drag_; }
  void SetDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);

  // World units per second; a kinematic body reports how its node moved
  // over the last step.
  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  // Radians per second, world axes.
  Vector3 angularVelocity() const;
  void SetAngularVelocity(Vector3 w);
  // Ignored on kinematic bodies. Force and Acceleration act over the next step.
  void AddForce(Vector3 v, ForceMode mode = ForceMode::Force);
  void AddImpulse(Vector3 v) { AddForce(v, ForceMode::Impulse); }
  void AddTorque(Vector3 v, ForceMode mode = ForceMode::Force);
  // Wakes a resting body.
  void WakeUp();
  bool IsSleeping() const;
  // Mass-weighted centre of the body's solid colliders, world space.
  Vector3 worldCenterOfMass() const;

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;
  void Validate(FieldErrors& errors) const override;

  BodyState* state() const { return *state_; }

 protected:
  float mass_ = 1;
  bool isKinematic_ = false;
  bool useGravity_ = true;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  // Set before the body joined the world; applied when it does.
  Vector3 pendingVelocity_, pendingAngularVelocity_;

 private:
  friend class PhysicsServer;
  NoCopy<BodyState*> state_;
};

}  // namespace volley
