/*
 * Drives the haptics component in a launched scene and judges it by the captured "haptic" trace
 * events, read back as kind and frame number. The tests set the static vibration switch
 * themselves, make a request, step frames and then look at the capture. Pattern tests note the
 * frame count just before the request, because the shared checker measures from it.
 */
#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "flow/haptics.h"
#include "flow_fixture.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"

#include <set>

namespace volley {

namespace {

struct Pulse {
  std::string kind;
  long long frame;
};

std::vector<Pulse> Pulses() {
  std::vector<Pulse> out;
  for (const Json& e : TraceEvents("haptic")) out.push_back({e["kind"], e["frame"]});
  return out;
}

class HapticsTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Launch();
    Frames(1);
    haptics = Haptics::Ins();
  }
  Haptics* haptics = nullptr;
};

struct IntensityCase {
  int intensity;
  const char* kind;  // nullptr: nothing
};
void PrintTo(const IntensityCase& c, std::ostream* os) { *os << c.intensity; }

class HapticIntensity : public HapticsTest, public ::testing::WithParamInterface<IntensityCase> {};

TEST_P(HapticIntensity, PicksTheKindByIntensity) {
  GameController::Vibration = true;
  haptics->HapticVibrate(GetParam().intensity);
  auto p = Pulses();
  if (!GetParam().kind) {
    EXPECT_TRUE(p.empty());
  } else {
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, GetParam().kind);
  }
  // Vibration off plays nothing at any intensity.
  GameController::Vibration = false;
  haptics->HapticVibrate(GetParam().intensity);
  // The capture is not cleared between the two calls, so an equal count means the second added
  // nothing: 1 and 1 for intensity 2, 0 and 0 for -1.
  EXPECT_EQ(Pulses().size(), p.size());
}

INSTANTIATE_TEST_SUITE_P(Intensities, HapticIntensity,
                         ::testing::Values(IntensityCase{-1, nullptr}, IntensityCase{0, "selection"},
                                           IntensityCase{1, "light"}, IntensityCase{2, "medium"},
                                           IntensityCase{3, "heavy"}, IntensityCase{4, "vibrate"},
                                           IntensityCase{5, "vibrate"}));

// The pattern: success at once, `times` successes 8 to 17 frames apart, a
// light tap 20 frames after the last.
void ExpectPattern(const std::vector<Pulse>& p, int times, long long startFrame) {
  // Must be fatal, as the indexing below relies on the size. With `times` 3 there are five pulses:
  // 0 at once, 1 to 3 repeats, 4 the tap.
  ASSERT_EQ(p.size(), static_cast<size_t>(times + 2));
  EXPECT_EQ(p[0].kind, "success");
  EXPECT_EQ(p[0].frame, startFrame);
  for (int i = 1; i <= times; i++) {
    EXPECT_EQ(p[i].kind, "success");
    long long gap = p[i].frame - p[i - 1].frame;
    EXPECT_GE(gap, 8) << "pulse " << i;
    EXPECT_LE(gap, 17) << "pulse " << i;
  }
  EXPECT_EQ(p.back().kind, "light");
  EXPECT_EQ(p.back().frame - p[times].frame, 20);
}

TEST_F(HapticsTest, SuccessPatternFrameTiming) {
  GameController::Vibration = true;
  std::set<long long> gaps;
  for (int run = 0; run < 12; run++) {
    Trace::ClearCaptured();
    long long start = Time::frameCount();
    haptics->SuccessVibration(3);
    EXPECT_TRUE(haptics->isVibrating());
    // The longest pattern takes 3 * 17 + 20 = 71 frames; 76 lets it end before the next run, whose
    // request would otherwise be ignored.
    Frames(3 * 17 + 25);
    EXPECT_FALSE(haptics->isVibrating());
    auto p = Pulses();
    ExpectPattern(p, 3, start);
    // Stops before the last pulse, since the tap's fixed gap of 20 is not a drawn length.
    for (size_t i = 1; i + 1 < p.size(); i++) gaps.insert(p[i].frame - p[i - 1].frame);
  }
  // Drawn anew per repeat: 36 draws from ten lengths show several of them.
  EXPECT_GE(gaps.size(), 4u);
}

TEST_F(HapticsTest, ZeroRepeatsIsOnePulseThenTheTap) {
  GameController::Vibration = true;
  long long start = Time::frameCount();
  haptics->SuccessVibration(0);
  Frames(25);
  ExpectPattern(Pulses(), 0, start);
}

TEST_F(HapticsTest, SilentWhileVibrationIsOff) {
  GameController::Vibration = false;
  haptics->SuccessVibration(3);
  EXPECT_EQ(haptics->runningRoutines(), 0u);
  EXPECT_FALSE(haptics->isVibrating());
  Frames(80);
  EXPECT_TRUE(Pulses().empty());
}

TEST_F(HapticsTest, ASecondRequestWhileRunningIsIgnoredAndOffMidwayStillFinishes) {
  GameController::Vibration = true;
  long long start = Time::frameCount();
  haptics->SuccessVibration(2);
  Frames(3);
  haptics->SuccessVibration(5);
  GameController::Vibration = false;
  // Four pulses must come out, not the seven a pattern of 5 would give. The first pattern ends by
  // frame 54 at the latest, and 62 have passed by here.
  Frames(2 * 17 + 25);
  ExpectPattern(Pulses(), 2, start);
}

TEST_F(HapticsTest, AnImpactDuringThePatternStillPlays) {
  GameController::Vibration = true;
  haptics->SuccessVibration(1);
  // Two frames are fewer than the shortest gap of 8, so no repeat can slip in before the impact.
  Frames(2);
  haptics->HapticVibrate(1);
  auto p = Pulses();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].kind, "light");
}

TEST_F(HapticsTest, AReloadEndsThePatternAndTheNewHapticsStartsIdle) {
  GameController::Vibration = true;
  haptics->SuccessVibration(3);
  PressR();
  // Counted after the reload, so any pulse the old pattern still played in the next 80 frames
  // would show.
  size_t played = Pulses().size();
  Frames(80);
  EXPECT_EQ(Pulses().size(), played);
  EXPECT_FALSE(Haptics::Ins()->isVibrating());
}

}  // namespace

}  // namespace volley
