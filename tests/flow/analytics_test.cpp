/*
 * Drives the flow scene through loads, reloads and a social client start that finishes on a later
 * frame, then checks the traced analytics events and the clients' counters. Each load sends its
 * own "start" event, so that comes before whatever a test sends itself. PressR() also runs a
 * frame, which can both reload the scene and finish a pending start.
 */
#include <gtest/gtest.h>

#include "flow/analytics_manager.h"
#include "flow_fixture.h"
#include "platform/core/time.h"
#include "platform/services/analytics_client.h"
#include "platform/services/social_client.h"

namespace volley {

namespace {

using AnalyticsTest = FlowTest;

std::vector<std::string> Starts() {
  std::vector<std::string> out;
  for (const Json& e : TraceEvents("analytics"))
    if (e["status"] == "start") out.push_back(e["progression"]);
  return out;
}

TEST_F(AnalyticsTest, OneStartPerLoadAndTheClientsStartOncePerProcess) {
  Launch();
  Frames(1);
  // One launch and two reloads give three starts, each for level 1 because a reload alone does not
  // raise the level.
  for (int i = 0; i < 2; i++) {
    PressR();
    Frames(1);
  }
  EXPECT_EQ(Starts(), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(AnalyticsClient::initializeCount(), 1);
  EXPECT_EQ(SocialClient::initCount(), 1);
  // The survivor is the first one; each reload's copy removed itself.
  EXPECT_EQ(Scene::FindObjectsOfType<AnalyticsManager>().size(), 1u);
  EXPECT_TRUE(AnalyticsManager::inst);
  // The first start-up finished a frame later and reported activation once.
  EXPECT_TRUE(SocialClient::IsInitialized());
  EXPECT_TRUE(SocialClient::autoLogAppEvents());
  EXPECT_EQ(SocialClient::activationCount(), 1);
}

TEST_F(AnalyticsTest, AReloadBeforeTheClientFinishedStillActivatesOnce) {
  Launch();
  PressR();  // the same frame that finishes initialisation reloads
  Frames(2);
  EXPECT_EQ(SocialClient::activationCount(), 1);
}

TEST_F(AnalyticsTest, AFailedSocialStartIsLoggedOnce) {
  // Set before the launch, which begins the initialisation meant to fail.
  SocialClient::SetFailInit(true);
  Launch();
  Frames(3);
  // The reload would expose a repeated warning, while analytics still records a second start.
  PressR();
  Frames(3);
  auto w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "Failed to initialise the social platform client");
  EXPECT_EQ(SocialClient::activationCount(), 0);
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(AnalyticsTest, TheHidingOverlayStopsGameTime) {
  Launch();
  Frames(1);
  SocialClient::ShowOverlay(false);
  EXPECT_EQ(Time::timeScale(), 0.0f);
  float before = Time::time();
  Frames(5);
  EXPECT_EQ(Time::time(), before);
  SocialClient::ShowOverlay(true);
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(AnalyticsTest, EventsCarryTheLevelAsDecimalText) {
  Launch();
  AnalyticsManager::GameFinished(true, 3);
  AnalyticsManager::GameFinished(false, 3);
  AnalyticsManager::GameStarted(-12);
  auto e = TraceEvents("analytics");
  // Entry 0 is the launch's own start, so the three direct calls are entries 1 to 3.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1]["status"], "complete");
  EXPECT_EQ(e[1]["progression"], "3");
  EXPECT_EQ(e[2]["status"], "fail");
  EXPECT_EQ(e[2]["progression"], "3");
  EXPECT_EQ(e[3]["progression"], "-12");
}

}  // namespace

}  // namespace volley
