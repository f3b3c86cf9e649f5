// Physics queries and settings. Queries run at any moment against the
// poses of the last step (colliders that joined since are included at the
// pose they joined with). Only enabled colliders on active objects are seen.
//
// Trigger entries: a trigger reports every collider it comes to overlap,
// except that two colliders without a body never pair, and two trigger
// colliders that are both attached to kinematic bodies are never tested
// against each other (no contact, no entry): animated bone volumes,
// arrows, blades and hooves meet bodies and static colliders, not each
// other, and a crowd of animated units would otherwise spend most of its
// step on those pairs. Nor does a trigger on a kinematic body meet a solid
// collider without a body in the same instantiated hierarchy (the same
// SceneObject::instanceRoot()): a unit's own bone volumes and its body.
// Likewise a simulated body does not meet a solid collider of its own
// hierarchy that is static or kinematic: a ragdoll's limbs fall through
// the unit's body capsule, which stays standing where the unit was.
// A pair is only looked at while a component on one of its colliders'
// objects overrides TriggerEnter; one that starts listening during an
// overlap hears it enter at the next step.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/core/node.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace volley {

struct RaycastHit {
  Collider* collider = nullptr;
  Node* node = nullptr;  // the collider's node
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

class Physics {
 public:
  // Every collider the ray enters within maxDistance, nearest first, one
  // hit per collider. Trigger colliders are hit unless hitTriggers is
  // false; colliders on kIgnoreRaycastLayer never are. A ray starting
  // inside a collider does not hit that collider.
  static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = 1e30f,
                                            bool hitTriggers = true);
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = 1e30f,
                      bool hitTriggers = true);
  // Every collider touching the sphere, triggers included, on every layer,
  // in the order the colliders joined the world.
  static std::vector<Collider*> OverlapSphere(Vector3 center, float radius);

  static Vector3 gravity();
  static void SetGravity(Vector3 g);
};

}  // namespace volley
