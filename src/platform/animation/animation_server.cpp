#include "platform/animation/animation_server.h"

#include <algorithm>

#include "platform/animation/animation_controller.h"
#include "platform/core/workers.h"

namespace volley {

namespace {
const bool kRegistered = RegisterServerFactory("animation", 30, [](const EngineOptions&) -> std::unique_ptr<Server> {
  return std::make_unique<AnimationServer>();
});

// Skeletons per chunk a thread takes at a time: enough to pay for the
// hand-out, few enough to even out skeletons of different sizes.
constexpr size_t kGroupsPerChunk = 8;
// Skeletons that pay for waking one more thread: a humanoid's pose takes
// about a microsecond, a worker's wake-up tens of them (level 19's 84
// units ran slower on three threads than on one).
constexpr size_t kGroupsPerThread = 64;
}  // namespace

AnimationServer* AnimationServer::Get() {
  Engine* e = Engine::Get();
  return e ? e->GetServer<AnimationServer>() : nullptr;
}

void AnimationServer::Add(AnimationController* c) {
  controllers_.push_back(c);
  live_++;
}

void AnimationServer::Remove(AnimationController* c) {
  std::replace(pending_.begin(), pending_.end(), c, static_cast<AnimationController*>(nullptr));
  auto it = std::find(controllers_.begin(), controllers_.end(), c);
  if (it == controllers_.end()) return;
  *it = nullptr;
  live_--;
}

size_t AnimationServer::controllerCount() const { return live_; }

void AnimationServer::Animate(float dt) {
  (void)kRegistered;
  // Controllers that become active during the step wait for the next frame.
  size_t n = controllers_.size();
  for (size_t i = 0; i < n; i++)
    if (AnimationController* c = controllers_[i]; c && c->isActiveAndEnabled() && c->Step(dt)) pending_.push_back(c);
  WritePending();
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), nullptr), controllers_.end());
}

void AnimationServer::WritePending() {
  if (pending_.empty()) return;
  // Groups by outermost skeleton, numbered in step order; a group keeps
  // its controllers in step order, so its writes come as without workers.
  unsigned long long batch = ++batches_;
  size_t groups = 0;
  groupOf_.resize(pending_.size());
  for (size_t i = 0; i < pending_.size(); i++) {
    if (!pending_[i]) continue;
    AnimationController::Runtime& top = *pending_[i]->Outermost()->rt_;
    if (top.batch != batch) {
      top.batch = batch;
      top.group = groups++;
    }
    groupOf_[i] = top.group;
  }
  lastGroups_ = groups;
  groupStart_.assign(groups + 1, 0);
  for (size_t i = 0; i < pending_.size(); i++)
    if (pending_[i]) groupStart_[groupOf_[i] + 1]++;
  for (size_t g = 0; g < groups; g++) groupStart_[g + 1] += groupStart_[g];
  cursor_.assign(groupStart_.begin(), groupStart_.end() - 1);
  order_.resize(groupStart_[groups]);
  for (size_t i = 0; i < pending_.size(); i++)
    if (pending_[i]) order_[cursor_[groupOf_[i]]++] = i;

  auto write = [this](size_t begin, size_t end) {
    for (size_t k = groupStart_[begin]; k < groupStart_[end]; k++) pending_[order_[k]]->WritePose();
  };
  Engine* e = Engine::Get();
  if (e)
    e->workers().For(groups, kGroupsPerChunk, kGroupsPerThread, write);
  else
    write(0, groups);
  pending_.clear();
}

}  // namespace volley
