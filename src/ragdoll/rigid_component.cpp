#include "ragdoll/rigid_component.h"

RigidComponent::RigidComponent(::RigidBody* body) : RigidBody(body) {
  Joint = body->GetComponent<CharacterJoint>();
  ConnectedAnchorDefault = Joint ? Joint->connectedAnchor() : Vector3::Zero();
}
