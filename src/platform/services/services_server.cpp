/*
 * Keeps the services' shared state in the running engine and finishes a pending social
 * initialisation from the frame loop. Clients reach the state through State; Navigate later reads
 * the frame and callback that Init left there.
 */
#include "platform/services/services_server.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/time.h"
#include "platform/core/trace.h"

namespace volley {

namespace {
const bool kRegistered = RegisterServerFactory("services", 90, [](const EngineOptions& o) -> std::unique_ptr<Server> {
  return std::make_unique<ServicesServer>(o);
});
}  // namespace

ServicesServer::ServicesServer(const EngineOptions&) {
  (void)kRegistered;
  const char* fail = std::getenv("VOLLEY_SOCIAL_FAIL");
  state_.socialFailInit = fail && std::strcmp(fail, "1") == 0;
}

ServicesState& ServicesServer::State() {
  if (Engine* e = Engine::Get())
    if (auto* s = e->GetServer<ServicesServer>()) return s->state_;
  static ServicesState spare;
  return spare;
}

void ServicesServer::Navigate(float) {
  if (state_.initFinishFrame < 0 || Time::frameCount() < state_.initFinishFrame) return;
  // Cleared before the callback runs, so that an Init made inside it keeps the new frame it sets.
  state_.initFinishFrame = -1;
  state_.socialInitialized = !state_.socialFailInit;
  Trace::Event("social_init_finished", {{"initialized", state_.socialInitialized}});
  // A copy: the callback may start another initialisation.
  auto done = state_.onInitComplete;
  // Runs after a failed initialisation too; the caller tells the two apart with IsInitialized.
  if (done) done();
}

}  // namespace volley
