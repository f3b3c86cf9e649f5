// One run of the game as steps a host drives: the desktop in a loop, the
// browser once per animation frame. A step never blocks; waiting for the
// next frame is the host's business.
#pragma once

#include <memory>

#include "frame_strip.h"
#include "options.h"
#include "unit_trace.h"

namespace volley {

class Autoplay;
class Engine;
class RenderServer;

class RunLoop {
 public:
  // Starts the engine and loads the first level; throws what the engine
  // throws (no display, bad content).
  explicit RunLoop(const AppOptions& opt);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // True once the frame count is reached, the bot is done, quit was asked
  // or a stop signal came (the frame under way is always finished).
  bool Done() const;
  // One frame of `dt` seconds of wall time (ignored headless).
  void Step(float dt);
  // The end-of-run outputs; the exit status, each failure said on stderr.
  int Finish();

  long long framesRun() const { return frame_; }
  Engine& engine() { return *engine_; }
  RenderServer* render() const { return render_; }

 private:
  AppOptions opt_;
  std::unique_ptr<Engine> engine_;
  RenderServer* render_ = nullptr;
  std::unique_ptr<Autoplay> bot_;
  FrameStrip strip_;
  UnitTrace unitTrace_;
  int stripEvery_ = 30;
  long long frames_ = -1;  // -1: no limit
  long long frame_ = 0;
};

}  // namespace volley
