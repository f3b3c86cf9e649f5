// Switches a humanoid between animation and physics: the animated mode,
// where the controller poses the bones, their bodies are kinematic and
// their colliders triggers; and the ragdoll, where the controller is off
// and the bodies are simulated. A fallen rider waits for its hips to come
// to rest, then turns under its body, plays the get-up animation for its
// back or belly and blends back from the ragdoll pose in 0.5 s. After each
// switch to the ragdoll, every joint's limits ease in over 0.3 s.
//
// Parts are the rigid bodies of the unit's own hierarchy (as instantiated):
// a body attached later from elsewhere, such as an arrow in the hand, is
// not a part and is never switched.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/physics/collider.h"
#include "ragdoll/ragdoll_state.h"
#include "ragdoll/rigid_component.h"
#include "ragdoll/transform_component.h"

namespace volley {

class AnimationController;

class RagdollManager : public Component {
  VOLLEY_COMPONENT(RagdollManager)

 public:
  static constexpr float RagdollToAnimBlendTime = 0.5f;

  // Ragdoll for good: a death. Leaves the state as it was.
  void RagdollIn(Vector3 vel);
  // Ragdoll, then get up once the hips come to rest: a rider's fall.
  void RagdollInFall(Vector3 vel);

  void BeforeFirstFrame() override;
  void PhysicsStep() override;
  void AfterAnimation() override;

  RagdollState state() const { return _state; }
  bool isFallAnimal = true;
  const std::vector<RigidComponent>& parts() const { return _rigids; }
  const std::vector<TransformComponent>& transforms() const { return _transforms; }
  float ragdollingEndTime() const { return _ragdollingEndTime; }

  static Routine FixTransformAndEnableJoint(RigidComponent joint);

 private:
  void ActivateRagdollParts(bool activate);
  void ApplyVelocity(Vector3 predieVelocity);
  void RagdollOut();
  void GetUp();
  float GetDistanceToFloor(float currentY);
  void MoveNodeWithoutChildren(Vector3 shiftPos);
  Vector3 GetRagdollDirection();
  bool CheckIfLieOnBack();
  Collider* PartCollider(const RigidComponent& part) const;

  std::string _animationGetUpFromBelly = "GetUp.GetUpFromBelly";
  std::string _animationGetUpFromBack = "GetUp.GetUpFromBack";
  AnimationController* _anim = nullptr;
  std::vector<RigidComponent> _rigids;
  std::vector<TransformComponent> _transforms;
  RagdollState _state = RagdollState::Animated;
  Node* _hipsTransform = nullptr;
  RigidBody* _hipsTransformRigid = nullptr;
  float _ragdollingEndTime = 0;
  Vector3 _storedHipsPosition;
  Vector3 _storedHipsPositionPrivAnim;
  Vector3 _storedHipsPositionPrivBlend;
  bool setUp_ = false;
};

// The rotation turning direction `from` onto `to` that keeps a standing
// body upright: a half turn about the vertical when they are opposite.
Quaternion UprightFromToRotation(Vector3 from, Vector3 to);

}  // namespace volley
