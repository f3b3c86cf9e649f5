// Timed routines: C++20 coroutines owned by a component.
//
//   Routine Blink() {
//     for (int i = 0; i < 3; i++) { Show(); co_await WaitSeconds{0.1f}; }
//   }
//   StartRoutine(Blink());   // runs up to the first wait inside this call
//
// A routine can wait one frame, seconds of game time, or one physics step.
// It ends when it returns, when its owner is destroyed, or when its owner's
// object is deactivated.
#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace volley {

class Component;

struct WaitFrame {};
struct WaitSeconds {
  float seconds;
};
struct WaitPhysicsStep {};

struct RoutineState {
  std::coroutine_handle<> handle;
  Component* owner = nullptr;
  bool running = false;
  bool stopped = false;
  bool finished = false;
};

class Routine {
 public:
  struct promise_type {
    std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
    Routine get_return_object() {
      state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Routine(state);
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      state->finished = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();

    struct Awaiter {
      enum class Kind { Frame, Seconds, Physics } kind;
      float seconds = 0;
      std::shared_ptr<RoutineState> state;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const;
      void await_resume() const noexcept {}
    };
    Awaiter await_transform(WaitFrame) { return {Awaiter::Kind::Frame, 0, state}; }
    Awaiter await_transform(WaitSeconds w) { return {Awaiter::Kind::Seconds, w.seconds, state}; }
    Awaiter await_transform(WaitPhysicsStep) { return {Awaiter::Kind::Physics, 0, state}; }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : state_(std::move(o.state_)) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  const std::shared_ptr<RoutineState>& state() const { return state_; }
  std::shared_ptr<RoutineState> Release() { return std::move(state_); }

 private:
  explicit Routine(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  std::shared_ptr<RoutineState> state_;
};

// Lets a caller stop one routine it started; empty handles are harmless.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool Running() const;
  std::shared_ptr<RoutineState> lock() const { return state_.lock(); }

 private:
  std::weak_ptr<RoutineState> state_;
};

// The frame loop's side: who waits for what.
class RoutineScheduler {
 public:
  static RoutineScheduler& Get();

  // Runs the routine's first step; keeps it if it waits.
  static void Resume(const std::shared_ptr<RoutineState>& s);
  // Ends a routine; destroyed at once unless it is running right now.
  static void Stop(const std::shared_ptr<RoutineState>& s);

  void WaitFrame(std::shared_ptr<RoutineState> s);
  void WaitSeconds(std::shared_ptr<RoutineState> s, float seconds);
  void WaitPhysics(std::shared_ptr<RoutineState> s);

  // Frame step 4: routines that waited one frame, then those whose time has come.
  void RunFrameWaiters();
  // End of each physics step.
  void RunPhysicsWaiters();
  void Clear();
  size_t waitingCount() const { return frame_.size() + seconds_.size() + physics_.size(); }

 private:
  struct Timed {
    std::shared_ptr<RoutineState> state;
    double due;
    unsigned long long order;
  };
  struct Framed {
    std::shared_ptr<RoutineState> state;
    long long frame;
  };
  std::vector<Framed> frame_;
  std::vector<Timed> seconds_;
  std::vector<std::shared_ptr<RoutineState>> physics_;
  unsigned long long order_ = 0;
  // Sorting room reused every frame, so waiting routines cost no allocation
  // once it has grown.
  std::vector<Framed> ready_, keep_;
  std::vector<Timed> due_, later_;
  std::vector<std::shared_ptr<RoutineState>> physicsReady_;
};

}  // namespace volley
