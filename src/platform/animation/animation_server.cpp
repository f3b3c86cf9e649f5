#include "platform/animation/animation_server.h"

#include <algorithm>

#include "platform/animation/animation_controller.h"

namespace volley {

namespace {
const bool kRegistered = RegisterServerFactory("animation", 30, [](const EngineOptions&) -> std::unique_ptr<Server> {
  return std::make_unique<AnimationServer>();
});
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
    if (AnimationController* c = controllers_[i]; c && c->isActiveAndEnabled()) c->Advance(dt);
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), nullptr), controllers_.end());
}

}  // namespace volley
