#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class Owner : public Component {
  VOLLEY_COMPONENT(Owner)
 public:
  std::vector<long long> marks;
  Routine Frames(int n) {
    marks.push_back(Time::frameCount());
    for (int i = 0; i < n; i++) {
      co_await WaitFrame{};
      marks.push_back(Time::frameCount());
    }
  }
  Routine Seconds(float s) {
    co_await WaitSeconds{s};
    marks.push_back(Time::frameCount());
  }
  Routine Physics() {
    co_await WaitPhysicsStep{};
    marks.push_back(Time::frameCount());
  }
};
VOLLEY_REGISTER(Owner) {}

using RoutineTest = EngineTest;

TEST_F(RoutineTest, FirstStepRunsInsideTheStartingCall) {
  auto* o = Scene::CreateObject("O")->AddComponent<Owner>();
  o->StartRoutine(o->Frames(2));
  EXPECT_EQ(o->marks, std::vector<long long>{0});
  Frames(1);
  EXPECT_EQ(o->marks, (std::vector<long long>{0, 1}));
  Frames(1);
  EXPECT_EQ(o->marks, (std::vector<long long>{0, 1, 2}));
  EXPECT_EQ(o->runningRoutines(), 0u);
}

struct SecondsCase {
  float scale;
  float wait;
  long long frame;  // -1: never within 120 frames
};
class RoutineSeconds : public RoutineTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(RoutineSeconds, ResumeOnTheFirstFrameWhoseGameTimeHasPassed) {
  Time::SetTimeScale(GetParam().scale);
  auto* o = Scene::CreateObject("O")->AddComponent<Owner>();
  o->StartRoutine(o->Seconds(GetParam().wait));
  Frames(120);
  if (GetParam().frame < 0)
    EXPECT_TRUE(o->marks.empty());
  else
    EXPECT_EQ(o->marks, std::vector<long long>{GetParam().frame});
}

INSTANTIATE_TEST_SUITE_P(Scales, RoutineSeconds,
                         ::testing::Values(SecondsCase{1, 0.5f, 30}, SecondsCase{2, 0.5f, 15}, SecondsCase{0, 0.5f, -1},
                                           SecondsCase{1, 0.25f, 15}));

TEST_F(RoutineTest, PhysicsStepWaitsResumeOnlyWhenAStepRuns) {
  auto* o = Scene::CreateObject("O")->AddComponent<Owner>();
  o->StartRoutine(o->Physics());
  Frames(1);  // 1/60 s: no 0.02 s step yet
  EXPECT_TRUE(o->marks.empty());
  Frames(1);
  EXPECT_EQ(o->marks, std::vector<long long>{2});
}

TEST_F(RoutineTest, DestroyingOrDeactivatingTheOwnerEndsItsRoutines) {
  auto* a = Scene::CreateObject("A")->AddComponent<Owner>();
  auto* b = Scene::CreateObject("B")->AddComponent<Owner>();
  auto* c = Scene::CreateObject("C")->AddComponent<Owner>();
  a->StartRoutine(a->Frames(10));
  b->StartRoutine(b->Frames(10));
  c->StartRoutine(c->Frames(10));
  Frames(1);
  Scene::Destroy(a->object());
  b->object()->SetActive(false);
  // Disabling the component alone leaves its routines running.
  c->SetEnabled(false);
  size_t bMarks = b->marks.size();
  Frames(3);
  EXPECT_EQ(b->marks.size(), bMarks);
  EXPECT_EQ(c->marks, (std::vector<long long>{0, 1, 2, 3, 4}));
  b->object()->SetActive(true);
  Frames(3);
  EXPECT_EQ(b->marks.size(), bMarks);
  EXPECT_EQ(b->runningRoutines(), 0u);
  EXPECT_EQ(c->runningRoutines(), 1u);
  // One started while its object is inactive never runs, not even its first step.
  b->object()->SetActive(false);
  EXPECT_FALSE(b->StartRoutine(b->Frames(2)).Running());
  b->object()->SetActive(true);
  Frames(3);
  EXPECT_EQ(b->marks.size(), bMarks);
}

}  // namespace

namespace {

// Starts its routines from inside the frame loop, on a chosen frame, and
// logs each step with the frame it ran in, next to its own every-frame calls.
class Looper : public Component {
  VOLLEY_COMPONENT(Looper)
 public:
  long long startFrame = 3;
  std::vector<std::string> log;
  void Note(const std::string& what) { log.push_back(std::to_string(Time::frameCount()) + " " + what); }
  void EveryFrame() override {
    Note("frame");
    if (Time::frameCount() != startFrame) return;
    StartRoutine(Seconds());
    StartRoutine(Frames());
    StartRoutine(Physics());
  }
  Routine Frames() {
    Note("frames.0");
    co_await WaitFrame{};
    Note("frames.1");
    co_await WaitFrame{};
    Note("frames.2");
  }
  // Two frames of 1/60 s: due in the frame of the frame routine's last step.
  Routine Seconds() {
    co_await WaitSeconds{2.0f / 60};
    Note("seconds");
  }
  Routine Physics() {
    co_await WaitPhysicsStep{};
    Note("physics");
  }
};
VOLLEY_REGISTER(Looper) {}

TEST_F(RoutineTest, StartedInsideTheFrameLoopEachWaitTakesItsOwnFrame) {
  auto* l = Scene::CreateObject("L")->AddComponent<Looper>();
  Frames(6);
  // The physics wait resumes in the next frame's step, before its
  // every-frame moments; every-frame moments come before the routines of
  // their frame, and those waiting a frame before those waiting seconds.
  std::vector<std::string> expect = {"1 frame",    "2 frame", "3 frame",    "3 frames.0", "4 physics", "4 frame",
                                     "4 frames.1", "5 frame", "5 frames.2", "5 seconds",  "6 frame"};
  EXPECT_EQ(l->log, expect);
}

// Routines that note who resumed when, for the order of several at once.
class Queue : public Component {
  VOLLEY_COMPONENT(Queue)
 public:
  std::vector<std::string> log;
  RoutineHandle self;
  Routine After(std::string name, float seconds) {
    co_await WaitSeconds{seconds};
    log.push_back(name + "@" + std::to_string(Time::frameCount()));
  }
  Routine NextFrame(std::string name) {
    co_await WaitFrame{};
    log.push_back(name + "@" + std::to_string(Time::frameCount()));
  }
  // Asks the scheduler to resume it while it runs, as a call made from
  // inside its own step might.
  Routine Reentrant() {
    co_await WaitFrame{};
    log.push_back("step");
    // Asked once only, so a routine that is resumed again shows it in the
    // log rather than recursing without end.
    if (std::count(log.begin(), log.end(), "step") == 1) RoutineScheduler::Resume(self.lock());
    log.push_back("still one step");
    co_await WaitFrame{};
    log.push_back("next step");
  }
};
VOLLEY_REGISTER(Queue) {}

// Waits that come due in the same frame resume in the order they were
// started, whatever their lengths; so do those waiting one frame.
TEST_F(RoutineTest, WaitsDueInOneFrameResumeInTheOrderTheyWereStarted) {
  auto* q = Scene::CreateObject("Q")->AddComponent<Queue>();
  // At 60 frames a second all three are due on frame 30 (0.5 s).
  q->StartRoutine(q->After("a", 0.5f));
  q->StartRoutine(q->After("b", 0.49f));
  q->StartRoutine(q->After("c", 0.495f));
  q->StartRoutine(q->NextFrame("x"));
  q->StartRoutine(q->NextFrame("y"));
  q->StartRoutine(q->NextFrame("z"));
  Frames(30);
  EXPECT_EQ(q->log, (std::vector<std::string>{"x@1", "y@1", "z@1", "a@30", "b@30", "c@30"}));
}

TEST_F(RoutineTest, ARunningRoutineIsNotResumedAgainInsideItsOwnStep) {
  auto* q = Scene::CreateObject("Q")->AddComponent<Queue>();
  q->self = q->StartRoutine(q->Reentrant());
  Frames(1);
  EXPECT_EQ(q->log, (std::vector<std::string>{"step", "still one step"}));
  Frames(1);
  EXPECT_EQ(q->log, (std::vector<std::string>{"step", "still one step", "next step"}));
}

}  // namespace

namespace {

// Counts the physics steps each frame runs.
class StepCounter : public Component {
  VOLLEY_COMPONENT(StepCounter)
 public:
  std::vector<int> perFrame;
  int steps = 0;
  void PhysicsStep() override { steps++; }
  void EveryFrame() override {
    perFrame.push_back(steps);
    steps = 0;
  }
};
VOLLEY_REGISTER(StepCounter) {}

struct StepCase {
  const char* name;
  float scale, frame;  // time scale, unscaled frame length
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
class PhysicsSteps : public RoutineTest, public ::testing::WithParamInterface<StepCase> {};

// By every frame's end, as many 0.02 s steps have run as the game time
// holds: none lost, none early, none at time scale 0. Game time a hair
// (under a millionth of a step) short of a whole step counts it.
TEST_P(PhysicsSteps, KeepPaceWithGameTime) {
  const StepCase& c = GetParam();
  Time::SetTimeScale(c.scale);
  auto* counter = Scene::CreateObject("Counter")->AddComponent<StepCounter>();
  long long total = 0;
  double gameTime = 0;
  for (int f = 1; f <= 120; f++) {
    engine->RunFrame(c.frame);
    ASSERT_EQ(counter->perFrame.size(), static_cast<size_t>(f));
    total += counter->perFrame.back();
    gameTime += Time::deltaTime();
    double steps = gameTime / Time::kFixedStep;
    ASSERT_GE(total, static_cast<long long>(std::floor(steps + 1e-6))) << "after frame " << f;
    ASSERT_LE(total, static_cast<long long>(std::floor(steps + 1e-4))) << "after frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PhysicsSteps,
                         ::testing::Values(StepCase{"Sixty", 1, 1.0f / 60}, StepCase{"Thirty", 1, 1.0f / 30},
                                           StepCase{"DoubleSpeed", 2, 1.0f / 60},
                                           StepCase{"HalfSpeed", 0.5f, 1.0f / 60}, StepCase{"Stopped", 0, 1.0f / 60},
                                           StepCase{"LongFrames", 1, 0.1f}, StepCase{"ExactSteps", 1, 0.02f},
                                           // Two frames of 0.09 s come to a hair under nine steps in floats.
                                           StepCase{"NineStepsShortByAHair", 0.9f, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
