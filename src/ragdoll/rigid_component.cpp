/*
 * Pairs a body with its joint and connected anchor, zero without a joint.
 */
#include "ragdoll/rigid_component.h"

namespace volley {

RigidComponent::RigidComponent(volley::RigidBody* body) : RigidBody(body) {
  Joint = body->GetComponent<CharacterJoint>();
  ConnectedAnchorDefault = Joint ? Joint->connectedAnchor() : Vector3::Zero();
}

}  // namespace volley
