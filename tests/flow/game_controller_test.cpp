/*
 * Takes the flow scene from STARTING to PLAYING and on to COMPLETE or GAMEOVER, and checks what
 * each step leaves in the controller's static state, the store, the panels and the trace. A test
 * launches first, because the controller and the Canvas come with the scene; a press then starts
 * play, and most endings are called directly on the controller. The store outlives both a reload
 * and Restart(), which is how raised levels and later runs are tested.
 */
#include <gtest/gtest.h>

#include <climits>

#include "flow/analytics_manager.h"
#include "flow/canvas_controller.h"
#include "flow/game_controller.h"
#include "flow_fixture.h"
#include "platform/core/files.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/interface/widgets.h"

namespace volley {

namespace {

// Gives each analytics event as status and level, such as "complete 1", in trace order, so a test
// can compare the whole history at once.
std::vector<std::string> Statuses() {
  std::vector<std::string> out;
  for (const Json& e : TraceEvents("analytics"))
    out.push_back(e["status"].get<std::string>() + " " + e["progression"].get<std::string>());
  return out;
}

// Asks each panel for its own active flag, so a result with one name also shows that the other
// three are off. All four must exist under Canvas.
std::vector<std::string> ActivePanels() {
  std::vector<std::string> out;
  for (const char* p : {"Menu", "HUD", "Complete", "GameOver"})
    if (Scene::Find("Canvas")->node()->Find(p)->object()->activeSelf()) out.push_back(p);
  return out;
}

std::string Label() { return Scene::Find("Canvas")->node()->Find("Label")->object()->GetComponent<Text>()->text; }

TEST_F(FlowTest, FreshDataFolderStartsLevelOneWithVibrationOff) {
  Launch();
  EXPECT_EQ(GameController::State, GameState::STARTING);
  EXPECT_EQ(GameController::Level, 1);
  EXPECT_FALSE(GameController::Vibration);
  // Level 1 is only a default here; the key stays absent until a win, while the other two settings
  // are written by the first launch.
  EXPECT_FALSE(Store::HasKey("Level"));
  ASSERT_TRUE(Store::HasKey("Vibration"));
  ASSERT_TRUE(Store::HasKey("FirstLaunch"));
  // The fallback 99 is not a value either switch takes, so a missing key cannot pass for a stored
  // 0.
  EXPECT_EQ(Store::GetInt("Vibration", 99), 0);
  EXPECT_EQ(Store::GetInt("FirstLaunch", 99), 0);
  EXPECT_EQ(Time::targetFrameRate(), 60);
  EXPECT_EQ(ActivePanels(), std::vector<std::string>{"Menu"});
  Frames(1);
  EXPECT_EQ(Label(), "LEVEL 1");
  // The stored-setting writes are in the trace.
  auto settings = TraceEvents("setting");
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0]["key"], "Vibration");
  EXPECT_EQ(settings[1]["key"], "FirstLaunch");
  EXPECT_EQ(settings[0]["value"], 0);
  EXPECT_EQ(settings[1]["value"], 0);
}

TEST_F(FlowTest, LaterRunsKeepTheStoredVibrationSwitch) {
  Launch();
  Frames(1);
  // The click must reach the store as well as the static flag, or the restart below would lose it.
  Obj("Canvas/Settings")->GetComponent<Button>()->Click();
  EXPECT_TRUE(GameController::Vibration);
  Restart();
  Launch();
  EXPECT_TRUE(GameController::Vibration);
  EXPECT_EQ(Store::GetInt("Vibration", 99), 1);
}

struct PressCase {
  const char* name;
  Vector2 at;
  bool starts;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class PressToPlay : public FlowTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressToPlay, OnlyAnUntaggedElementBlocksTheFirstPress) {
  Launch();
  Frames(2);
  // The press is fed between frames and handled by the next one, hence the current count plus one.
  long long pressFrame = Time::frameCount() + 1;
  Input::FeedPointerDown(GetParam().at);
  Frames(1);
  EXPECT_EQ(GameController::IsPlaying(), GetParam().starts);
  if (GetParam().starts) {
    auto states = TraceEvents("state");
    ASSERT_EQ(states.back()["state"], "PLAYING");
    EXPECT_EQ(states.back()["frame"], pressFrame);
    EXPECT_EQ(ActivePanels(), std::vector<std::string>{"HUD"});
  } else {
    EXPECT_EQ(ActivePanels(), std::vector<std::string>{"Menu"});
  }
}

INSTANTIATE_TEST_SUITE_P(Presses, PressToPlay,
                         ::testing::Values(PressCase{"OnUntaggedImage", FlowTest::kBlocker, false},
                                           PressCase{"OnTaggedImage", FlowTest::kHint, true},
                                           PressCase{"BesideEverything", FlowTest::kEmpty, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, PressesOutsideStartingChangeNothing) {
  Launch();
  Play();
  Frames(1);
  GameController::Ins()->LevelComplete();
  // Counted after the win, so even a repeated state line from the extra press would show.
  size_t states = TraceEvents("state").size();
  TapNextFrame(kEmpty);
  EXPECT_EQ(GameController::State, GameState::COMPLETE);
  EXPECT_EQ(TraceEvents("state").size(), states);
}

TEST_F(FlowTest, ScriptedPressStartsPlayOnItsFrame) {
  // The press on frame 3 lands on the untagged image and must not start play, while the one on
  // frame 6 hits empty space and must. So five frames leave the game in STARTING and the sixth
  // makes it PLAYING.
  engine->SetInputScript(InputScript::Parse(
      R"({"screen": [1080, 1920], "events": [{"frame": 3, "type": "down", "x": 540, "y": 960},
          {"frame": 4, "type": "up", "x": 540, "y": 960},
          {"frame": 6, "type": "down", "x": 100, "y": 300}]})",
      "press.json"));
  Launch();
  Frames(5);
  EXPECT_TRUE(GameController::IsStarting());
  Frames(1);
  EXPECT_TRUE(GameController::IsPlaying());
  EXPECT_EQ(TraceEvents("state").back()["frame"], 6);
}

TEST_F(FlowTest, RInPlayReloadsTheSameLevelWithoutAFailEvent) {
  Launch();
  Play();
  // The launch is itself a load, so the count is taken here and compared by difference.
  int loads = Scene::loadCount();
  PressR();
  EXPECT_EQ(Scene::loadCount(), loads + 1);
  EXPECT_TRUE(GameController::IsStarting());
  EXPECT_EQ(GameController::Level, 1);
  Frames(1);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"start 1", "start 1"}));
  EXPECT_EQ(ActivePanels(), std::vector<std::string>{"Menu"});
}

TEST_F(FlowTest, AWinRaisesTheStoredLevelAndRLoadsIt) {
  Launch();
  Play();
  Frames(1);
  GameController::Ins()->LevelComplete();
  EXPECT_EQ(GameController::State, GameState::COMPLETE);
  // The win raises only the stored level, to 2. Level and the label stay at 1 until the reload
  // reads the store, so the "complete" event still names the level that was played.
  EXPECT_EQ(GameController::Level, 1);
  EXPECT_EQ(Store::GetInt("Level", 0), 2);
  EXPECT_EQ(ActivePanels(), std::vector<std::string>{"Complete"});
  EXPECT_EQ(Label(), "LEVEL 1");
  PressR();
  EXPECT_EQ(GameController::Level, 2);
  Frames(1);
  EXPECT_EQ(Label(), "LEVEL 2");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"start 1", "complete 1", "start 2"}));
  // Each state in the trace names the level it belongs to: the reload's start names the new one.
  std::vector<std::string> states;
  for (const Json& e : TraceEvents("state"))
    states.push_back(e["state"].get<std::string>() + " " + std::to_string(e["level"].get<int>()));
  EXPECT_EQ(states, (std::vector<std::string>{"STARTING 1", "PLAYING 1", "COMPLETE 1", "STARTING 2"}));
}

TEST_F(FlowTest, TheRetryButtonReloadsAtTheEndOfTheFrame) {
  Launch();
  Play();
  Frames(1);
  GameController::Ins()->LevelComplete();
  Frames(1);
  int loads = Scene::loadCount();
  // This is the same point as kBlocker, but the menu is hidden by now. The tap spans two frames,
  // press and release, and must cause one load in all.
  TapNextFrame(Vector2{540, 960});  // the completion panel's button
  EXPECT_EQ(Scene::loadCount(), loads + 1);
  EXPECT_EQ(GameController::Level, 2);
}

TEST_F(FlowTest, GameOverSendsFailAndStoresNothing) {
  Launch();
  Play();
  Frames(1);
  // A fresh store leaves vibration off, so it is switched on by hand for the haptic event expected
  // below.
  GameController::Vibration = true;
  GameController::Ins()->GameOver();
  EXPECT_EQ(GameController::State, GameState::GAMEOVER);
  EXPECT_EQ(ActivePanels(), std::vector<std::string>{"GameOver"});
  // Unlike a win, a loss leaves the level key unwritten.
  EXPECT_FALSE(Store::HasKey("Level"));
  auto haptic = TraceEvents("haptic");
  ASSERT_EQ(haptic.size(), 1u);
  EXPECT_EQ(haptic[0]["kind"], "medium");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"start 1", "fail 1"}));
}

// Each ending is ignored unless the game is being played.
struct GuardCase {
  const char* name;
  bool play;
  std::vector<char> calls;  // 'W' LevelComplete, 'L' GameOver
  GameState state;
  int storedLevel;  // 0: none stored
  // What must follow the launch's own "start 1"; empty when the endings are ignored.
  std::vector<std::string> events;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class EndingGuards : public FlowTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(EndingGuards, OnlyTheFirstEndingWhilePlayingCounts) {
  const GuardCase& c = GetParam();
  Launch();
  // Without the press the state stays STARTING, the case in which either ending must do nothing.
  if (c.play) Play();
  Frames(1);
  for (char call : c.calls) {
    if (call == 'W') GameController::Ins()->LevelComplete();
    if (call == 'L') GameController::Ins()->GameOver();
  }
  EXPECT_EQ(GameController::State, c.state);
  // The fallback 0 matches the table's mark for nothing stored.
  EXPECT_EQ(Store::GetInt("Level", 0), c.storedLevel);
  std::vector<std::string> events = {"start 1"};
  events.insert(events.end(), c.events.begin(), c.events.end());
  EXPECT_EQ(Statuses(), events);
}

// SecondWin expects 2 and a single "complete 1": a second call that counted would store 3 or send
// the event again. The two mixed cases show that the first ending holds whichever it was.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingGuards,
    ::testing::Values(GuardCase{"WinWhileStarting", false, {'W'}, GameState::STARTING, 0, {}},
                      GuardCase{"LossWhileStarting", false, {'L'}, GameState::STARTING, 0, {}},
                      GuardCase{"LossAfterWin", true, {'W', 'L'}, GameState::COMPLETE, 2, {"complete 1"}},
                      GuardCase{"WinAfterLoss", true, {'L', 'W'}, GameState::GAMEOVER, 0, {"fail 1"}},
                      GuardCase{"SecondWin", true, {'W', 'W'}, GameState::COMPLETE, 2, {"complete 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, HitParticleCopiesTheTemplateAtThePoint) {
  Launch();
  GameController::Ins()->HitParticle(Vector3(1, 2, 3));
  // The copy is found by its name and must stand at the top of the scene, with no parent.
  SceneObject* hit = Scene::Find("Hit");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->node()->position(), Vector3(1, 2, 3));
  EXPECT_EQ(hit->node()->rotation(), Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(hit->node()->parent(), nullptr);
}

// Hand-edited stores must still start a game that can be played and won.
struct StoredCase {
  const char* name;
  int level;
  int vibration;
  int levelAfterWin;
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class HandEditedStore : public FlowTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(HandEditedStore, StartsASaneGame) {
  const StoredCase& c = GetParam();
  // Stored before the restart, so the new engine starts from these values. FirstLaunch is stored
  // too, because a first launch writes the vibration setting itself and would hide the edited one.
  Store::SetInt("Level", c.level);
  Store::SetInt("Vibration", c.vibration);
  Store::SetInt("FirstLaunch", 0);
  Restart();
  Launch();
  EXPECT_EQ(GameController::Level, c.level);
  ASSERT_FALSE(TraceEvents("state").empty());
  // Even the first state line must carry the stored level unchanged, including zero and negative
  // ones.
  EXPECT_EQ(TraceEvents("state").front()["level"], c.level);
  EXPECT_FALSE(GameController::Vibration);  // only 1 reads as on
  Play();
  Frames(1);
  ASSERT_TRUE(GameController::IsPlaying());
  GameController::Ins()->LevelComplete();
  EXPECT_EQ(Store::GetInt("Level", 0), c.levelAfterWin);
}

// A win adds one, so 0 becomes 1 and -7 becomes -6. INT_MAX must stay as it is, since one more
// would overflow a signed int. The vibration values 5 and 2 are nonzero but not 1, so both must
// read as off.
INSTANTIATE_TEST_SUITE_P(Stores, HandEditedStore,
                         ::testing::Values(StoredCase{"LevelZero", 0, 5, 1}, StoredCase{"Negative", -7, 2, -6},
                                           StoredCase{"Largest", INT_MAX, 5, INT_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, AfterAReloadInsReturnsTheNewController) {
  Launch();
  // A Ref tests false once its object is destroyed, which a plain pointer could not show after the
  // reload.
  Ref<GameController> first(GameController::Ins());
  PressR();
  EXPECT_FALSE(first);
  GameController* second = GameController::Ins();
  EXPECT_TRUE(Ref<GameController>(second));
  // Ins() must agree with a search of the scene, so a pointer kept from before the reload would be
  // caught.
  EXPECT_EQ(second, Scene::FindObjectOfType<GameController>());
  EXPECT_EQ(Scene::FindObjectsOfType<GameController>().size(), 1u);
}

}  // namespace

}  // namespace volley
