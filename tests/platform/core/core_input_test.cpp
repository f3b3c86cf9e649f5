/*
 * Feeds pointer and key events to a running engine and checks what input reads in each frame.
 * Events are fed between frames and take effect in the next one. The first tests take them through
 * a script: a recorded session must survive being written as JSON and parsed again, and a script
 * given to the engine must drive both its events and its frame lengths. The table at the end
 * checks how long a press, a hold, a release and a key last.
 */
#include <gtest/gtest.h>

#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

using InputTest = EngineTest;

TEST_F(InputTest, ARecordedSessionReadsBackAsTheSameScript) {
  Input::StartRecording(540, 960);
  Input::FeedPointerDown({10, 20});
  engine->RunFrame(0.016f);
  Input::FeedPointerMove({30, 40});
  Input::FeedPointerUp({30, 40});
  engine->RunFrame(0.033f);
  Input::FeedKey(Key::R);
  engine->RunFrame(0.02f);
  InputScript rec = Input::TakeRecording();
  ASSERT_EQ(rec.events.size(), 4u);
  // An event carries the number of the frame that runs after it was fed, counted from 1: the press
  // gets 1, the move and the release share 2, and the key gets 3.
  EXPECT_EQ(rec.events[0].frame, 1);
  EXPECT_EQ(rec.events[2].frame, 2);
  EXPECT_EQ(rec.events[3].frame, 3);
  InputScript back = InputScript::Parse(rec.ToJson(), "rec.json");
  EXPECT_EQ(back.screenWidth, 540);
  ASSERT_EQ(back.events.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(back.events[i].frame, rec.events[i].frame);
    EXPECT_EQ(back.events[i].type, rec.events[i].type);
    EXPECT_EQ(back.events[i].position, rec.events[i].position);
  }
  // Compares floats exactly, so the JSON must keep enough digits to give the same values back.
  EXPECT_EQ(back.frameTimes, (std::vector<float>{0.016f, 0.033f, 0.02f}));
}

TEST_F(InputTest, AReplayFollowsTheRecordedFrameLengthsAndEvents) {
  InputScript s = InputScript::Parse(
      R"({"events": [{"frame": 2, "type": "down", "x": 5, "y": 6}], "frameTimes": [0.05, 0.01]})", "s.json");
  engine->SetInputScript(s);
  engine->RunHeadlessFrame();
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
  // The press belongs to frame 2, so the first frame must not see it yet.
  EXPECT_FALSE(Input::PointerDown());
  engine->RunHeadlessFrame();
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_EQ(Input::PointerPosition(), Vector2(5, 6));
  engine->RunHeadlessFrame();  // past the recording: the target rate again
  EXPECT_NEAR(Time::deltaTime(), 1.0f / 60, 1e-6f);
  // The script has no release, so the pointer stays down after its events run out.
  EXPECT_TRUE(Input::PointerHeld());
}

// What every-frame moments see of the pointer and the R key.
class InputReader : public Component {
  VOLLEY_COMPONENT(InputReader)
 public:
  std::vector<std::string> seen;
  void EveryFrame() override {
    std::string s;
    s += Input::PointerDown() ? 'D' : '-';
    s += Input::PointerHeld() ? 'H' : '-';
    s += Input::PointerUp() ? 'U' : '-';
    s += Input::KeyPressed(Key::R) ? 'R' : '-';
    seen.push_back(s);
  }
};
VOLLEY_REGISTER(InputReader) {}

// Events fed before each frame, and what that frame's moments read:
// D pressed this frame, H held, U released this frame, R the key this frame.
struct PressCase {
  const char* name;
  std::vector<std::string> fed;  // per frame: 'd' down, 'u' up, 'r' key
  std::vector<std::string> seen;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }
class Presses : public InputTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Presses, LastOneFrameAndHoldsInBetween) {
  // Added before the first frame, so `seen` gets one entry for every entry in `fed`.
  auto* reader = Scene::CreateObject("Reader")->AddComponent<InputReader>();
  for (const std::string& frame : GetParam().fed) {
    for (char e : frame) {
      if (e == 'd') Input::FeedPointerDown({1, 2});
      if (e == 'u') Input::FeedPointerUp({1, 2});
      if (e == 'r') Input::FeedKey(Key::R);
    }
    Frames(1);
  }
  EXPECT_EQ(reader->seen, GetParam().seen);
}

// A press and a release fed before the same frame both show, but the pointer doesn't count as
// held: "du" reads "D-U-". A release with no press before it reads as nothing, and two key events
// in a frame read as one.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Presses,
    ::testing::Values(PressCase{"PressHoldRelease", {"d", "", "", "u", ""}, {"DH--", "-H--", "-H--", "--U-", "----"}},
                      PressCase{"TapWithinOneFrame", {"du", ""}, {"D-U-", "----"}},
                      PressCase{"ReleaseWithoutPress", {"u", ""}, {"----", "----"}},
                      PressCase{"KeyOnlyInItsFrame", {"r", "", "rr"}, {"---R", "----", "---R"}},
                      PressCase{"PressAgainWhileHeld", {"d", "d", ""}, {"DH--", "DH--", "-H--"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
