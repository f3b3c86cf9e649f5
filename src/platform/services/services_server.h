// The services' state lives in a server, so each engine (each run of the
// game) starts its clients fresh while scene reloads keep them.
#pragma once

#include <functional>

#include "platform/core/engine.h"

namespace volley {

struct ServicesState {
  int hapticsPlayed = 0;
  bool analyticsInitialized = false;
  int analyticsInitCount = 0;
  bool analyticsWriteFailed = false;  // told once a run
  bool socialInitialized = false;
  bool socialFailInit = false;
  bool autoLogAppEvents = false;
  int socialInitCount = 0;
  int activationCount = 0;
  long long initFinishFrame = -1;  // the frame whose end finishes Init
  std::function<void()> onInitComplete;
  std::function<void(bool)> onHideGame;
};

class ServicesServer : public Server {
 public:
  explicit ServicesServer(const EngineOptions& options);
  // The running engine's state; a spare one when no engine runs.
  static ServicesState& State();
  // Frame step 5: an initialisation that was asked for on an earlier frame finishes.
  void Navigate(float dt) override;

 private:
  ServicesState state_;
};

}  // namespace volley
