// The frame loop. One frame, in this order:
//  1. Physics steps: as many fixed 0.02 s steps as game time requires (none
//     at time scale 0). Each: physics-step moments; servers step (kinematic
//     and static bodies take their nodes' poses, the simulation steps,
//     simulated bodies write their poses back, trigger entries are sent);
//     then routines waiting for a physics step.
//  2. Input for this frame.
//  3. Every-frame moments (new components' before-first-frame moments first).
//  4. Routines waiting one frame, then those whose seconds have passed.
//  5. Navigation agents move their nodes.
//  6. Animation: controllers advance, fire transitions, state enter/exit and
//     events, and write the pose.
//  7. After-animation moments.
//  8. Deferred destruction; a pending scene load.
//  9. Drawing (window and offscreen backends only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/input.h"

namespace volley {

// A subsystem behind the scene API: physics, navigation, animation, drawing.
class Server {
 public:
  virtual ~Server() = default;
  virtual void PhysicsStep(float /*dt*/) {}
  virtual void Navigate(float /*dt*/) {}
  virtual void Animate(float /*dt*/) {}
  virtual void Draw() {}
  // After a scene load requested during a frame has been built.
  virtual void SceneLoaded() {}
};

struct EngineOptions {
  bool headless = true;        // no window
  bool offscreen = false;      // headless but drawing (screenshots)
  std::string screenshotFile;  // written after the last frame when drawing
  uint64_t seed = 0;
  std::string dataDir;     // empty: the XDG data folder
  std::string contentDir;  // empty: the built-in content folder
  // Empty: no trace, or the one the host opened (Trace::Open) and closes
  // after the engine, with the teardown's lines in it. A trace already
  // open is kept, not opened again.
  std::string traceFile;
  int screenWidth = 1080, screenHeight = 1920;
  bool echoLog = true;
  bool mute = false;         // no sound this run, whatever the stored switch
  std::string audioOutFile;  // headless: the mix written as a WAV file
  // Threads sharing the per-unit frame work (1: the frame's own only);
  // 0 takes VOLLEY_THREADS, or Workers::DefaultThreads() without it.
  int threads = 0;
};

// Platform modules register a factory for their server; the engine makes
// them in priority order. A factory may return null (no drawing headless).
using ServerFactory = std::unique_ptr<Server> (*)(const EngineOptions&);
bool RegisterServerFactory(const char* name, int priority, ServerFactory factory);

class Workers;

class Engine {
 public:
  explicit Engine(const EngineOptions& options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Get();
  const EngineOptions& options() const { return options_; }

  void AddServer(std::unique_ptr<Server> server);
  template <class S>
  S* GetServer() const {
    for (auto& s : servers_)
      if (auto* t = dynamic_cast<S*>(s.get())) return t;
    return nullptr;
  }

  // Runs one frame of `unscaledSeconds` (headless: 1 / target frame rate).
  void RunFrame(float unscaledSeconds);
  void RunHeadlessFrame();
  void RunFrames(int count);
  // Scripted input fed at the start of each frame.
  void SetInputScript(InputScript script);
  const InputScript* inputScript() const { return script_ ? &*script_ : nullptr; }
  bool quitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }
  double physicsAccumulator() const { return accumulator_; }
  Workers& workers() { return *workers_; }

 private:
  EngineOptions options_;
  std::unique_ptr<Workers> workers_;
  std::vector<std::unique_ptr<Server>> servers_;
  std::unique_ptr<InputScript> script_;
  size_t scriptCursor_ = 0;
  double accumulator_ = 0;
  bool quit_ = false;
  bool ownsTrace_ = false;
};

}  // namespace volley
