// The modes of a humanoid's skeleton.
#pragma once

#include <cstdint>

namespace volley {

enum class RagdollState : int32_t {
  Animated = 0,            // the controller poses the bones (a dead unit keeps this too)
  WaitStablePosition = 1,  // fallen, waiting for the hips to come to rest
  Ragdolled = 2,           // fallen, before the wait begins; left within the same call
  BlendToAnim = 3,         // getting up: the pose blends from the ragdoll to the animation
};

}  // namespace volley
