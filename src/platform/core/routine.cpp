/*
 * Parks suspended coroutines in three wait lists and resumes them when their wait is over. A
 * co_await hands the shared RoutineState to one list through await_suspend; RunFrameWaiters and
 * RunPhysicsWaiters take due entries out and pass them to Resume, which runs the coroutine to its
 * next wait or its end. A Routine destroys a coroutine that never started; after that Resume or
 * Stop does, and the nulled handle keeps it from happening twice.
 */
#include "platform/core/routine.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/core/time.h"

namespace volley {

void Routine::promise_type::unhandled_exception() {
  // Game code raises nothing; a throw inside a routine is a programming error.
  std::fprintf(stderr, "error: exception escaped a timed routine\n");
  std::terminate();
}

void Routine::promise_type::Awaiter::await_suspend(std::coroutine_handle<>) const {
  auto& sched = RoutineScheduler::Get();
  switch (kind) {
    case Kind::Frame:
      sched.WaitFrame(state);
      break;
    case Kind::Seconds:
      sched.WaitSeconds(state, seconds);
      break;
    case Kind::Physics:
      sched.WaitPhysics(state);
      break;
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (state_ && state_->handle && !state_->running) {
      state_->handle.destroy();
      state_->handle = nullptr;
    }
    state_ = std::move(o.state_);
  }
  return *this;
}

Routine::~Routine() {
  // A routine never started is destroyed here; a started one was released.
  if (state_ && state_->handle && !state_->running) {
    state_->handle.destroy();
    state_->handle = nullptr;
  }
}

bool RoutineHandle::Running() const {
  auto s = state_.lock();
  return s && !s->stopped && !s->finished;
}

RoutineScheduler& RoutineScheduler::Get() {
  static RoutineScheduler s;
  return s;
}

// The running flag blocks resuming a routine from inside itself. Stop cannot destroy a routine
// that is running, so that happens here once it suspends.
void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& s) {
  if (!s || s->stopped || s->finished || !s->handle || s->running) return;
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->finished || s->stopped) {
    s->stopped = true;
    if (s->handle) {
      s->handle.destroy();
      s->handle = nullptr;
    }
  }
}

// A stopped routine may still sit in a wait list; Resume ignores it there.
void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& s) {
  if (!s || s->stopped) return;
  s->stopped = true;
  if (!s->running && s->handle) {
    s->handle.destroy();
    s->handle = nullptr;
  }
}

void RoutineScheduler::WaitFrame(std::shared_ptr<RoutineState> s) {
  frame_.push_back({std::move(s), Time::frameCount()});
}

void RoutineScheduler::WaitSeconds(std::shared_ptr<RoutineState> s, float seconds) {
  // order_ makes waits that come due in the same frame resume in the order they began, whatever
  // their due times.
  seconds_.push_back({std::move(s), static_cast<double>(Time::time()) + seconds, order_++});
}

void RoutineScheduler::WaitPhysics(std::shared_ptr<RoutineState> s) { physics_.push_back(std::move(s)); }

void RoutineScheduler::RunFrameWaiters() {
  long long now = Time::frameCount();
  // Those that began waiting in an earlier frame resume; new waits go to the next frame.
  ready_.clear();
  keep_.clear();
  // A wait stamped with frame 10 stays in keep_ during frame 10 and resumes at 11.
  for (auto& f : frame_) (f.frame < now ? ready_ : keep_).push_back(std::move(f));
  frame_.swap(keep_);
  keep_.clear();
  // Runs before seconds_ is split, so a WaitSeconds{0} begun here is due in this same call.
  for (auto& f : ready_) Resume(f.state);
  ready_.clear();

  double t = Time::time();
  due_.clear();
  later_.clear();
  for (auto& w : seconds_) {
    if (w.state->stopped) continue;
    // A small tolerance keeps float sums of frame times from missing their frame.
    (w.due <= t + 1e-6 ? due_ : later_).push_back(std::move(w));
  }
  seconds_.swap(later_);
  later_.clear();
  std::sort(due_.begin(), due_.end(), [](const Timed& a, const Timed& b) { return a.order < b.order; });
  for (auto& w : due_) Resume(w.state);
  due_.clear();
  frame_.erase(std::remove_if(frame_.begin(), frame_.end(), [](const Framed& f) { return f.state->stopped; }),
               frame_.end());
}

void RoutineScheduler::RunPhysicsWaiters() {
  physicsReady_.clear();
  // Swapped out first, so a routine that waits again lands in the next step's list.
  physicsReady_.swap(physics_);
  for (auto& s : physicsReady_) Resume(s);
  physicsReady_.clear();
}

// Stopping matters as well as clearing: a suspended coroutine holds a reference to its own state,
// so dropping the entries alone would free neither.
void RoutineScheduler::Clear() {
  for (auto& f : frame_) Stop(f.state);
  for (auto& w : seconds_) Stop(w.state);
  for (auto& s : physics_) Stop(s);
  frame_.clear();
  seconds_.clear();
  physics_.clear();
}

}  // namespace volley
