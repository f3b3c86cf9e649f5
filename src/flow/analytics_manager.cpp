/*
 * Keeps one analytics object across scene loads, starts the social and analytics clients from it,
 * and reports level starts and outcomes as progression events.
 */
#include "flow/analytics_manager.h"

#include <string>

#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/services/analytics_client.h"
#include "platform/services/social_client.h"

namespace volley {

Ref<AnalyticsManager> AnalyticsManager::inst;

VOLLEY_REGISTER(AnalyticsManager) {}

void AnalyticsManager::Create() {
  // A later instance asks for its own destruction and returns before the client calls, so the
  // first stays in inst.
  if (inst) {
    Scene::Destroy(this);
    return;
  }
  inst = Ref<AnalyticsManager>(this);
  if (SocialClient::IsInitialized()) {
    SocialClient::SetAutoLogAppEventsEnabled(true);
    SocialClient::ActivateApp();
  } else {
    // Auto-logging and activation are left to InitCallback here, which checks again because
    // initialisation can fail.
    SocialClient::Init(&AnalyticsManager::InitCallback, &AnalyticsManager::OnHideGame);
  }
  AnalyticsClient::Initialize();
  Scene::KeepAcrossLoads(object());
}

void AnalyticsManager::InitCallback() {
  if (SocialClient::IsInitialized()) {
    SocialClient::SetAutoLogAppEventsEnabled(true);
    SocialClient::ActivateApp();
  } else {
    Log::Warning("Failed to initialise the social platform client");
  }
}

void AnalyticsManager::OnHideGame(bool isGameShown) { Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

void AnalyticsManager::GameStarted(int level) {
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Start, std::to_string(level));
}

void AnalyticsManager::GameFinished(bool complete, int level) {
  AnalyticsClient::NewProgressionEvent(complete ? ProgressionStatus::Complete : ProgressionStatus::Fail,
                                       std::to_string(level));
}

}  // namespace volley
