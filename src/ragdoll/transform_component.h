// One node of a humanoid's hierarchy with the pose the get-up blend keeps
// for it.
#pragma once

#include "platform/core/math.h"
#include "platform/core/node.h"

namespace volley {

struct TransformComponent {
  Node* Transform = nullptr;
  Quaternion PrivRotation{0, 0, 0, 0};    // what the blend wrote last
  Quaternion StoredRotation{0, 0, 0, 0};  // when the get-up began
  Vector3 PrivPosition;
  Vector3 StoredPosition;

  explicit TransformComponent(Node* node) : Transform(node) {}
};

}  // namespace volley
