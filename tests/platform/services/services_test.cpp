/*
 * Drives the static haptic, analytics and social clients through a running engine and checks what
 * they leave behind: trace events, lines in a file of the data directory, callbacks and flags.
 * Social initialisation is deferred, so those tests call Init and then advance frames before they
 * read the result. The clients keep their state in statics shared by the whole process, which
 * makes a fresh engine start the point where it has to be cleared; the last test checks that with
 * Restart.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/core/files.h"
#include "platform/core/time.h"
#include "platform/services/analytics_client.h"
#include "platform/services/haptic_feedback.h"
#include "platform/services/social_client.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

using ServicesTest = EngineTest;

TEST_F(ServicesTest, EveryHapticKindIsTracedByName) {
  const std::vector<std::pair<HapticType, std::string>> kinds = {
      {HapticType::Selection, "selection"}, {HapticType::Success, "success"},   {HapticType::LightImpact, "light"},
      {HapticType::MediumImpact, "medium"}, {HapticType::HeavyImpact, "heavy"}, {HapticType::Vibrate, "vibrate"}};
  for (auto& [type, name] : kinds) HapticFeedback::Play(type);
  auto events = TraceEvents("haptic");
  ASSERT_EQ(events.size(), kinds.size());
  // Compared by index, so the trace must keep the order of the calls as well as their names.
  for (size_t i = 0; i < kinds.size(); i++) EXPECT_EQ(events[i]["kind"], kinds[i].second);
  EXPECT_EQ(HapticFeedback::playedCount(), 6);
}

TEST_F(ServicesTest, ProgressionEventsAppendOneJsonLineEach) {
  AnalyticsClient::Initialize();
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Start, "4");
  // Splits the events over two frames, so the file must grow by appending both across frames and
  // within one.
  Frames(1);
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Fail, "4");
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Complete, "5");
  std::string text;
  ASSERT_TRUE(Files::ReadText(Files::Combine(dataDir, "analytics.jsonl"), text));
  std::istringstream in(text);
  std::string line;
  std::vector<Json> lines;
  while (std::getline(in, line)) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["status"], "start");
  EXPECT_EQ(lines[0]["progression"], "4");
  EXPECT_EQ(lines[1]["status"], "fail");
  EXPECT_EQ(lines[2]["status"], "complete");
  EXPECT_EQ(lines[2]["progression"], "5");
  EXPECT_EQ(TraceEvents("analytics").size(), 3u);
}

TEST_F(ServicesTest, SocialInitFinishesOnALaterFrame) {
  int calls = 0;
  SocialClient::Init([&] { calls++; }, nullptr);
  EXPECT_FALSE(SocialClient::IsInitialized());
  EXPECT_EQ(calls, 0);
  Frames(1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(SocialClient::IsInitialized());
  // Further frames must not deliver the callback a second time.
  Frames(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(ServicesTest, SocialInitAskedLateFinishesOnTheNextFrame) {
  Frames(2);
  long long askedOn = Time::frameCount();
  long long doneOn = -1;
  SocialClient::Init([&] { doneOn = Time::frameCount(); }, nullptr);
  Frames(1);
  EXPECT_EQ(doneOn, askedOn + 1);
}

TEST_F(ServicesTest, FailSwitchLeavesTheClientUninitialised) {
  SocialClient::SetFailInit(true);
  bool called = false;
  SocialClient::Init([&] { called = true; }, nullptr);
  Frames(2);
  // The callback runs on failure too, so a caller has to ask IsInitialized and cannot take the
  // callback as success.
  EXPECT_TRUE(called);
  EXPECT_FALSE(SocialClient::IsInitialized());
}

TEST_F(ServicesTest, EnvironmentSwitchMakesInitialisationFail) {
  ::setenv("VOLLEY_SOCIAL_FAIL", "1", 1);
  // The variable is set only around this restart and is gone before Init, so the switch must be
  // read while the engine starts.
  Restart();
  ::unsetenv("VOLLEY_SOCIAL_FAIL");
  SocialClient::Init([] {}, nullptr);
  Frames(2);
  EXPECT_FALSE(SocialClient::IsInitialized());
}

TEST_F(ServicesTest, OverlayCallsTheHideCallbackAndActivationsAreTraced) {
  std::vector<bool> shown;
  SocialClient::Init(nullptr, [&](bool s) { shown.push_back(s); });
  // No frame has run since Init, so the callback must work before initialisation finishes and
  // within the ShowOverlay call itself.
  SocialClient::ShowOverlay(false);
  SocialClient::ShowOverlay(true);
  EXPECT_EQ(shown, (std::vector<bool>{false, true}));
  SocialClient::SetAutoLogAppEventsEnabled(true);
  SocialClient::ActivateApp();
  EXPECT_TRUE(SocialClient::autoLogAppEvents());
  EXPECT_EQ(TraceEvents("social_activate").size(), 1u);
  EXPECT_EQ(TraceEvents("social_auto_log").size(), 1u);
}

TEST_F(ServicesTest, ANewEngineStartsTheClientsAfresh) {
  AnalyticsClient::Initialize();
  SocialClient::Init(nullptr, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialClient::IsInitialized());
  Restart();
  EXPECT_FALSE(SocialClient::IsInitialized());
  EXPECT_FALSE(AnalyticsClient::initialized());
  EXPECT_EQ(AnalyticsClient::initializeCount(), 0);
}

}  // namespace

}  // namespace volley
