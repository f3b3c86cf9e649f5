/*
 * Drives buttons with pointer presses and releases at fixed screen points and counts which bound
 * methods run. Scenes come from a shared panels file or from inline JSON, and a frame runs before
 * the first press. The recorder components on the Controller object hold the counts that the tests
 * compare. The last test builds faulty buttons instead and checks the text of the error.
 */
#include <gtest/gtest.h>

#include <functional>

#include "interface_test_util.h"
#include "platform/interface/interface.h"

namespace volley {

namespace {

// Away from kOnPlay but still within the play button, as the cases that expect a tap here to count
// show.
const Vector2 kPlayCorner{350, 690};

// One tap from down to up. The optional change runs after the scene is built and before its first
// frame. Retries and toggles are counted on TapRecorder, otherRetries on OtherRecorder.
struct TapCase {
  const char* name;
  std::function<void(InterfaceTest&)> change;
  Vector2 down, up;
  int retries, toggles, otherRetries;
};

// Lets a failure print the case's name instead of its raw bytes.
std::ostream& operator<<(std::ostream& o, const TapCase& c) { return o << c.name; }

class TapTest : public InterfaceTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, ATapCallsTheBoundMethodOnlyWhenPressedAndReleasedOverIt) {
  const TapCase& c = GetParam();
  BuildFile("interface/panels.json");
  if (c.change) c.change(*this);
  Frames(1);
  Tap(c.down, c.up);
  Frames(1);
  auto* rec = Obj("Controller")->GetComponent<TapRecorder>();
  auto* other = Obj("Controller")->GetComponent<OtherRecorder>();
  // All three counts are checked in every case, so a tap that reaches the wrong button or
  // component fails too.
  EXPECT_EQ(rec->retries, c.retries);
  EXPECT_EQ(rec->toggles, c.toggles);
  EXPECT_EQ(other->retries, c.otherRetries);
}

const TapCase kTaps[] = {
    {"OnTheLabel", nullptr, kOnPlay, kOnPlay, 1, 0, 0},
    {"OnTheButtonCorner", nullptr, kPlayCorner, kPlayCorner, 1, 0, 0},
    {"MovedWithinTheButton", nullptr, kOnPlay, kPlayCorner, 1, 0, 0},
    {"Beside", nullptr, kBeside, kBeside, 0, 0, 0},
    {"PressedOnReleasedBeside", nullptr, kOnPlay, kBeside, 0, 0, 0},
    {"PressedBesideReleasedOn", nullptr, kBeside, kOnPlay, 0, 0, 0},
    {"FromOneButtonToAnother", nullptr, kOnPlay, kOnSettings, 0, 0, 0},
    {"SettingsToggle", nullptr, kOnSettings, kOnSettings, 0, 1, 0},
    {"InactivePanel", [](InterfaceTest& t) { t.Obj("Canvas/PanelMenu")->SetActive(false); }, kOnPlay, kOnPlay, 0, 0, 0},
    // The later panel covers the first and its button picks the other component.
    {"NamedComponentOnTopPanel", [](InterfaceTest& t) { t.Obj("Canvas/PanelGameOver")->SetActive(true); }, kOnPlay,
     kOnPlay, 0, 0, 1},
    {"NotInteractable",
     [](InterfaceTest& t) { t.Obj("Canvas/PanelMenu/PlayButton")->GetComponent<Button>()->interactable = false; },
     kOnPlay, kOnPlay, 0, 0, 0},
    {"CoveredByAnotherCanvas",
     [](InterfaceTest& t) {
       // This adds a second canvas to the scene already built. Shade's anchors run from 0 to 1
       // with no extra size, so it fills its canvas and lies over the play button. It has no
       // Button of its own, and though half transparent it still stops the tap.
       t.Build(R"({"objects": [{"name": "Popup", "components": [{"type": "Canvas", "sortOrder": 1}], "children": [
         {"name": "Shade", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
           "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0.5]}]}]}]})");
     },
     kOnPlay, kOnPlay, 0, 0, 0},
    {"LabelIgnoredByRaycastStillOnButton",
     [](InterfaceTest& t) { t.Obj("Canvas/PanelMenu/PlayButton/Label")->GetComponent<Text>()->raycastTarget = false; },
     kOnPlay, kOnPlay, 1, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, TapTest, ::testing::ValuesIn(kTaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceTest, AQuickTapWithinOneFrameCounts) {
  BuildFile("interface/panels.json");
  Frames(1);
  // Press and release are both fed before a frame runs, so no frame sees the pointer held down.
  // The tap counts only if the two events are kept, not just the pointer's latest state.
  Input::FeedPointerDown(kOnPlay);
  Input::FeedPointerUp(kOnPlay);
  Frames(2);
  EXPECT_EQ(Obj("Controller")->GetComponent<TapRecorder>()->retries, 1);
  auto events = TraceEvents("button");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["object"], "Canvas/PanelMenu/PlayButton");
  EXPECT_EQ(events[0]["method"], "Retry");
}

TEST_F(InterfaceTest, HidingAPressedButtonCancelsItsTap) {
  BuildFile("interface/panels.json");
  Frames(1);
  auto* play = Obj("Canvas/PanelMenu/PlayButton")->GetComponent<Button>();
  Input::FeedPointerDown(kOnPlay);
  Frames(1);
  // Confirms that the press was taken; otherwise the zero retries below could simply mean there
  // was nothing to cancel.
  EXPECT_TRUE(play->pressed());
  Obj("Canvas/PanelMenu")->SetActive(false);
  Frames(1);
  // The panel is shown again before the release, so the pointer comes up over a visible button.
  // Only the cancelling done while it was hidden keeps the method from running.
  Obj("Canvas/PanelMenu")->SetActive(true);
  Input::FeedPointerUp(kOnPlay);
  Frames(1);
  EXPECT_FALSE(play->pressed());
  EXPECT_EQ(Obj("Controller")->GetComponent<TapRecorder>()->retries, 0);
  // The next full tap works again.
  Tap(kOnPlay, kOnPlay);
  EXPECT_EQ(Obj("Controller")->GetComponent<TapRecorder>()->retries, 1);
}

TEST_F(InterfaceTest, ListenersRunAfterTheBoundMethod) {
  BuildFile("interface/panels.json");
  auto* rec = Obj("Controller")->GetComponent<TapRecorder>();
  std::vector<int> seen;
  // The listener notes the toggle count at the moment it runs. Were it called before the bound
  // method, the two taps would give 0 and 1 instead of 1 and 2.
  Obj("Canvas/Settings")->GetComponent<Button>()->AddListener([&] { seen.push_back(rec->toggles); });
  Frames(1);
  Tap(kOnSettings, kOnSettings);
  Tap(kOnSettings, kOnSettings);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// The JSON put into the button, the field the error must name, and a piece of text its message
// must contain. For the misspelt "Retyr" that text is the existing method, TapRecorder.Retry.
struct BadButton {
  const char* fields;
  const char* field;
  const char* says;
};

TEST_F(InterfaceTest, BadButtonBindingsNameTheFileAndField) {
  const BadButton cases[] = {
      {R"("target": "Controller", "method": "Retyr")", "method", "TapRecorder.Retry"},
      {R"("target": "Controller", "method": "Retry", "component": "Nope")", "component", "'Nope' is not there"},
      {R"("method": "Retry")", "target", "a path to the object"},
      {R"("target": "Controller")", "method", "the name of a public method"},
  };
  for (const BadButton& b : cases) {
    // The fields are spliced in after the button's type, and the closing text ends the button, Go,
    // the canvas and the whole document in turn. Controller is valid, so the binding is the only
    // thing at fault.
    std::string text = std::string(R"({"objects": [
      {"name": "Controller", "components": [{"type": "TapRecorder"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"name": "Go", "components": [
        {"type": "InterfaceRect"}, {"type": "Image"}, {"type": "Button", )") +
                       b.fields + "}]}]}]}";
    try {
      Build(text, "bad_button.json");
      ADD_FAILURE() << "accepted " << b.fields;
    } catch (const ContentError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find("bad_button.json:"), std::string::npos) << m;
      EXPECT_NE(m.find(std::string("field '") + b.field + "'"), std::string::npos) << m;
      EXPECT_NE(m.find(b.says), std::string::npos) << m;
      // The path is that of the object holding the button, not of the target it names.
      EXPECT_NE(m.find("Canvas/Go"), std::string::npos) << m;
    }
  }
}

}  // namespace

}  // namespace volley
