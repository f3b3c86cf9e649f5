// One ragdoll part: a bone's rigid body, its joint and the joint's designed
// connected anchor, as read when the part was listed.
#pragma once

#include "platform/core/math.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/rigid_body.h"

namespace volley {

struct RigidComponent {
  volley::RigidBody* RigidBody = nullptr;
  CharacterJoint* Joint = nullptr;
  Vector3 ConnectedAnchorDefault;

  explicit RigidComponent(volley::RigidBody* body);
};

}  // namespace volley
