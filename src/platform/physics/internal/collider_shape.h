// The Bullet shape of each kind of collider. Private to the physics module.
#pragma once

#include "platform/core/math.h"

class btCollisionShape;

namespace volley {

class Collider;

// The collider's shape at the given world scale; the caller owns it. Null
// for a mesh without triangles.
btCollisionShape* MakeShape(const Collider& c, Vector3 scale);

}  // namespace volley
