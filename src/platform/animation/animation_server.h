// The animation step of the frame: every enabled controller on an active
// object advances by the frame time, in the order the controllers became
// active, so events and state calls come in a fixed order.
//
// The state machines step on the frame's thread; the poses (clip sampling
// and the bones' writes) are batched and shared out over the engine's
// workers, one task per outermost skeleton (a rider goes with its mount,
// whose bone writes reach the rider's nodes). A batch is written before any
// behaviour or event runs and at the end of the step, so every callback
// sees the poses a one-thread frame would have written by then.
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

  // Writes the poses of the controllers stepped so far in this step.
  void WritePending();
  // The tasks (outermost skeletons) of the last batch written.
  size_t lastBatchGroups() const { return lastGroups_; }

  static AnimationServer* Get();  // the engine's, or null

 private:
  std::vector<AnimationController*> controllers_;  // nulls are removed ones
  size_t live_ = 0;
  // The batch: controllers in step order (nulls were removed meanwhile),
  // their group, and the batch in group order with each group's start.
  std::vector<AnimationController*> pending_;
  std::vector<size_t> groupOf_, order_, groupStart_, cursor_;
  unsigned long long batches_ = 0;
  size_t lastGroups_ = 0;
};

}  // namespace volley
