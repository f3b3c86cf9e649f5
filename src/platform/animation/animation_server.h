// The animation step of the frame: every enabled controller on an active
// object advances by the frame time, in the order the controllers became
// active, so events and state calls come in a fixed order.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace volley {

class AnimationController;

class AnimationServer : public Server {
 public:
  void Animate(float dt) override;

  void Add(AnimationController* c);
  void Remove(AnimationController* c);
  size_t controllerCount() const;

  static AnimationServer* Get();  // the engine's, or null

 private:
  std::vector<AnimationController*> controllers_;  // nulls are removed ones
  size_t live_ = 0;
};

}  // namespace volley
