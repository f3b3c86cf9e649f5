/*
 * Records social requests in the services state and traces them. Init only schedules:
 * ServicesServer::Navigate later sets the result and runs the stored callback, so the outcome
 * cannot be read straight after Init. ShowOverlay uses the second callback that Init stored.
 */
#include "platform/services/social_client.h"

#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/services/services_server.h"

namespace volley {

bool SocialClient::IsInitialized() { return ServicesServer::State().socialInitialized; }

void SocialClient::Init(InitDelegate onInitComplete, HideDelegate onHideGame) {
  ServicesState& s = ServicesServer::State();
  s.socialInitCount++;
  // A second Init before the first finishes replaces both callbacks and moves the finish frame.
  s.onInitComplete = std::move(onInitComplete);
  s.onHideGame = std::move(onHideGame);
  s.initFinishFrame = Time::frameCount() + 1;
  Trace::Event("social_init", {{"count", s.socialInitCount}});
}

void SocialClient::SetAutoLogAppEventsEnabled(bool enabled) {
  ServicesServer::State().autoLogAppEvents = enabled;
  Trace::Event("social_auto_log", {{"enabled", enabled}});
}

bool SocialClient::autoLogAppEvents() { return ServicesServer::State().autoLogAppEvents; }

void SocialClient::ActivateApp() {
  ServicesState& s = ServicesServer::State();
  s.activationCount++;
  Trace::Event("social_activate", {{"count", s.activationCount}});
}

int SocialClient::initCount() { return ServicesServer::State().socialInitCount; }
int SocialClient::activationCount() { return ServicesServer::State().activationCount; }

void SocialClient::ShowOverlay(bool isGameShown) {
  Trace::Event("social_overlay", {{"gameShown", isGameShown}});
  // Copied, so the callback may call Init, which overwrites the stored one, while it runs.
  auto hide = ServicesServer::State().onHideGame;
  if (hide) hide(isGameShown);
}

void SocialClient::SetFailInit(bool fail) { ServicesServer::State().socialFailInit = fail; }

}  // namespace volley
