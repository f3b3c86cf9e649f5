/*
 * Checks how a controller picks its current state and moves between states, by transitions and by
 * Play. Each test writes a small state machine as JSON, sets parameters, steps it with Advance and
 * reads the current state back through GetCurrentStateInfo(0), or the enter and exit calls from
 * the Calls() log. Parameters keep their values between advances, and a trigger is cleared by the
 * transition that uses it or by ResetTrigger. Where the exact step matters, step sizes such as
 * 0.125 are used, which binary floats hold exactly, so sums meet their limits without rounding.
 */
#include <gtest/gtest.h>

#include "animation_support.h"
#include "platform/core/time.h"

namespace volley {

namespace {

// The states form a chain with no way out of S2, and A leads only out of Idle. All share one clip,
// so nothing but the triggers can change the outcome.
const char* kThreeStates = R"({
  "parameters": [ { "name": "A", "type": "trigger" }, { "name": "B", "type": "trigger" } ],
  "states": [ { "name": "Idle", "clip": "clips/still.json" },
              { "name": "S1", "clip": "clips/still.json" },
              { "name": "S2", "clip": "clips/still.json" } ],
  "transitions": [
    { "from": "Idle", "to": "S1", "conditions": [ { "parameter": "A" } ] },
    { "from": "S1", "to": "S2", "conditions": [ { "parameter": "B" } ] } ] })";

TEST_F(AnimationTest, TriggerIsConsumedOnlyByTheTransitionThatUsesIt) {
  AnimationController* c = Controller(kThreeStates);
  int a = AnimationController::StringToHash("A"), b = AnimationController::StringToHash("B");
  c->SetTrigger(a);
  c->SetTrigger(b);
  // One advance takes one transition at most here: B is already set, yet this step stops in S1 and
  // the next one goes on to S2.
  c->Advance(0.01f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("S1"));
  EXPECT_FALSE(c->GetBool(a));
  EXPECT_TRUE(c->GetBool(b)) << "B is not used by Idle -> S1 and must stay set";
  c->Advance(0.01f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("S2"));
  EXPECT_FALSE(c->GetBool(b));
  // Nothing leaves S2 on A: the trigger waits however long it takes.
  c->SetTrigger(a);
  for (int i = 0; i < 30; i++) c->Advance(0.1f);
  EXPECT_TRUE(c->GetBool(a));
  // Clears the trigger without any transition, the only way to be rid of it in a state that
  // doesn't use it.
  c->ResetTrigger(a);
  EXPECT_FALSE(c->GetBool(a));
}

struct ExitCase {
  const char* clip;
  float exitTime;
  float dt;
  int firstAdvance;  // the advance after which the state has changed
};

class ExitTime : public AnimationTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTime, FiresWhenTheNormalisedTimeReachesIt) {
  const ExitCase& p = GetParam();
  // std::to_string writes the float in plain decimals, such as 0.500000, which JSON accepts as a
  // number.
  std::string text = std::string(R"({ "states": [ { "name": "Play", "clip": ")") + p.clip +
                     R"(" }, { "name": "After" } ],
      "transitions": [ { "from": "Play", "to": "After", "exitTime": )" +
                     std::to_string(p.exitTime) + " } ] }";
  AnimationController* c = Controller(text);
  // Stays -1 if the state never changes, which matches no expected value, so a transition that
  // never fires fails the test. The limit of 40 advances is well above the 12 that the longest
  // case needs.
  int changedAt = -1;
  for (int i = 1; i <= 40 && changedAt < 0; i++) {
    c->Advance(p.dt);
    // Checked after every advance, so the first change is recorded and leaving too early fails
    // just as leaving too late does.
    if (c->GetCurrentStateInfo(0).IsName("After")) changedAt = i;
  }
  EXPECT_EQ(changedAt, p.firstAdvance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTime,
    ::testing::Values(ExitCase{"clips/spin.json", 0.5f, 0.125f, 4}, ExitCase{"clips/spin.json", 1.0f, 0.125f, 8},
                      // A clip that does not loop still counts past 1.
                      ExitCase{"clips/spin.json", 1.5f, 0.125f, 12}, ExitCase{"clips/spin.json", 0.5f, 0.75f, 1},
                      ExitCase{"clips/loop.json", 0.75f, 0.125f, 6},
                      // A frame that jumps over the exit time into the next loop.
                      ExitCase{"clips/loop.json", 0.9f, 0.25f, 4}, ExitCase{"clips/hold.json", 0.5f, 0.25f, 4}));

TEST_F(AnimationTest, ExitTimeHoldsBackATransitionWhoseConditionsAlreadyHold) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Done", "type": "bool" } ],
    "states": [ { "name": "Play", "clip": "clips/spin.json" }, { "name": "After" } ],
    "transitions": [ { "from": "Play", "to": "After", "exitTime": 0.5,
                       "conditions": [ { "parameter": "Done" } ] } ] })");
  c->Advance(0.25f);
  c->SetBool(AnimationController::StringToHash("Done"), true);
  // The clip is now at 0.375. The condition holds, but the exit time of 0.5 has not been reached.
  c->Advance(0.125f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Play"));
  // This reaches exactly 0.5, and meeting the exit time is enough; it need not be passed.
  c->Advance(0.125f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("After"));
}

TEST_F(AnimationTest, ALoopingStateOffersItsExitTimeOnceInEveryLoop) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Done", "type": "bool" } ],
    "states": [ { "name": "Play", "clip": "clips/loop.json" }, { "name": "After" } ],
    "transitions": [ { "from": "Play", "to": "After", "exitTime": 0.5,
                       "conditions": [ { "parameter": "Done" } ] } ] })");
  // "Done" is still false when the exit at 0.5 goes by, so that chance is lost. It is not
  // remembered, or the transition would fire as soon as the condition holds.
  for (int i = 0; i < 10; i++) c->Advance(0.125f);  // 1.25 loops: past the first loop's exit
  c->SetBool(AnimationController::StringToHash("Done"), true);
  c->Advance(0.125f);  // 1.375
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Play")) << "the second loop's exit is at 1.5";
  // The time is now 1.5, the exit of the second loop, and this time the condition holds.
  c->Advance(0.125f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("After"));
}

// One float carries the value for every parameter type; the test casts or compares it to suit. The
// threshold is text because it is pasted into the JSON unquoted, where it must read as a number.
struct ConditionCase {
  const char* type;
  const char* mode;
  const char* threshold;  // JSON value, or "" for none
  float set;              // bool: 0/1; trigger: 1 sets it
  bool fires;
};

class Conditions : public AnimationTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, DecideWhetherTheTransitionFires) {
  const ConditionCase& p = GetParam();
  // An empty threshold leaves the "value" key out altogether, since an empty value would break the
  // JSON. Bool and trigger cases use this, as their mode says all that is needed.
  std::string cond = std::string(R"({ "parameter": "P", "mode": ")") + p.mode + "\"" +
                     (*p.threshold ? std::string(", \"value\": ") + p.threshold : "") + " }";
  AnimationController* c = Controller(std::string(R"({ "parameters": [ { "name": "P", "type": ")") + p.type +
                                      R"(" } ], "states": [ { "name": "Idle" }, { "name": "Next" } ],
      "transitions": [ { "from": "Idle", "to": "Next", "conditions": [ )" +
                                      cond + " ] } ] }");
  int id = AnimationController::StringToHash("P");
  std::string type = p.type;
  // Just one of these setters runs for a case. A trigger with 0 is left alone, which tests the
  // unset trigger.
  if (type == "bool") c->SetBool(id, p.set != 0);
  if (type == "int") c->SetInteger(id, static_cast<int>(p.set));
  if (type == "float") c->SetFloat(id, p.set);
  if (type == "trigger" && p.set != 0) c->SetTrigger(id);
  // With no exit time in the transition, a single short step is enough to decide it.
  c->Advance(0.02f);
  EXPECT_EQ(c->GetCurrentStateInfo(0).IsName("Next"), p.fires);
}

// The comparisons are strict: "greater" than 2 fails for 2 and "less" than 0.5 fails for 0.5. The
// value 0.5 is exact in binary, so those edge cases are true equality. The negative integers make
// sure that signs survive both the JSON and the comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conditions,
    ::testing::Values(ConditionCase{"bool", "true", "", 1, true}, ConditionCase{"bool", "true", "", 0, false},
                      ConditionCase{"bool", "false", "", 0, true}, ConditionCase{"bool", "false", "", 1, false},
                      ConditionCase{"int", "equals", "2", 2, true}, ConditionCase{"int", "equals", "2", 3, false},
                      ConditionCase{"int", "notEqual", "2", 3, true}, ConditionCase{"int", "notEqual", "2", 2, false},
                      ConditionCase{"int", "greater", "2", 3, true}, ConditionCase{"int", "greater", "2", 2, false},
                      ConditionCase{"int", "less", "2", 1, true}, ConditionCase{"int", "less", "2", 2, false},
                      ConditionCase{"int", "equals", "-1", -1, true}, ConditionCase{"int", "less", "0", -1, true},
                      ConditionCase{"float", "greater", "0.5", 0.6f, true},
                      ConditionCase{"float", "greater", "0.5", 0.5f, false},
                      ConditionCase{"float", "less", "0.5", 0.4f, true},
                      ConditionCase{"float", "less", "0.5", 0.5f, false}, ConditionCase{"trigger", "true", "", 1, true},
                      ConditionCase{"trigger", "true", "", 0, false}));

TEST_F(AnimationTest, AllConditionsOfATransitionMustHold) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Go", "type": "trigger" }, { "name": "Val", "type": "int" } ],
    "states": [ { "name": "Idle" }, { "name": "Left" }, { "name": "Right" } ],
    "transitions": [
      { "from": "Idle", "to": "Left", "conditions": [ { "parameter": "Go" }, { "parameter": "Val", "mode": "equals", "value": 0 } ] },
      { "from": "Idle", "to": "Right", "conditions": [ { "parameter": "Go" }, { "parameter": "Val", "mode": "equals", "value": 1 } ] } ] })");
  int go = AnimationController::StringToHash("Go");
  c->SetInteger(AnimationController::StringToHash("Val"), 1);
  // "Val" already suits the way to Right, but "Go" isn't set, so one condition of two is not
  // enough.
  c->Advance(0.02f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Idle"));
  c->SetTrigger(go);
  // The transition to Left is listed first and its "Go" condition holds, but it fails on "Val". It
  // must leave the trigger set, because the transition to Right needs it in the same step.
  c->Advance(0.02f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Right"));
  EXPECT_FALSE(c->GetBool(go));
}

// The text isn't valid JSON until AnyState() has replaced the SELF mark. Both transitions wait for
// the same trigger, and the one from Idle is listed first, so the order in the list can't be what
// makes the any-state one win.
const char* kAnyState = R"({
  "parameters": [ { "name": "Go", "type": "trigger" } ],
  "states": [ { "name": "Idle", "behaviours": [ { "type": "Recorder", "label": "Idle" } ] },
              { "name": "Other", "behaviours": [ { "type": "Recorder", "label": "Other" } ] },
              { "name": "Target", "behaviours": [ { "type": "Recorder", "label": "Target" } ] } ],
  "transitions": [
    { "from": "Idle", "to": "Other", "conditions": [ { "parameter": "Go" } ] },
    { "anyState": true, "to": "Target", "conditions": [ { "parameter": "Go" } ] SELF } ] })";

// Without permission the mark becomes nothing, so that case tests what happens when the key is
// absent. The 4 is the length of "SELF".
std::string AnyState(bool toSelf) {
  std::string s = kAnyState;
  s.replace(s.find("SELF"), 4, toSelf ? ", \"canTransitionToSelf\": true" : "");
  return s;
}

TEST_F(AnimationTest, AnyStateTransitionsComeFirstFromEveryState) {
  AnimationController* c = Controller(AnyState(false));
  int go = AnimationController::StringToHash("Go");
  c->SetTrigger(go);
  // From Idle both transitions could fire on "Go"; the any-state one is tried first and uses the
  // trigger up, so Other isn't visited.
  c->Advance(0.02f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Target"));
  // Other has no transition of its own, so only the any-state one can lead out of it.
  c->Play("Other");
  c->SetTrigger(go);
  c->Advance(0.02f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Target"));
  EXPECT_FALSE(c->GetBool(go));
}

TEST_F(AnimationTest, AnyStateTransitionReentersItsTargetOnlyWhenAllowed) {
  int go = AnimationController::StringToHash("Go");
  for (bool toSelf : {false, true}) {
    SCOPED_TRACE(toSelf ? "to self allowed" : "to self not allowed");
    AnimationController* c = Controller(AnyState(toSelf));
    c->Play("Target");
    // Play has already logged that Target was entered, and the log may also hold calls from the
    // controller of the first pass. Both would upset the comparison below.
    Calls().clear();
    c->SetTrigger(go);
    c->Advance(0.25f);
    EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Target"));
    if (toSelf) {
      EXPECT_EQ(Calls(), (std::vector<std::string>{"exit Target", "enter Target"}));
      EXPECT_FALSE(c->GetBool(go));
      // None of the 0.25 s just advanced is credited to the state entered in that step; its time
      // begins with the next advance.
      EXPECT_FLOAT_EQ(c->GetCurrentStateInfo(0).normalizedTime, 0.0f) << "re-entered from the start";
    } else {
      EXPECT_TRUE(Calls().empty());
      EXPECT_TRUE(c->GetBool(go)) << "not consumed by a transition that did not fire";
    }
  }
}

TEST_F(AnimationTest, EnterAndExitCallsComeInOrderOnTransitionsAndPlay) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Fire", "type": "trigger" } ],
    "states": [ { "name": "Idle", "behaviours": [ { "type": "Recorder", "label": "Idle" } ] },
                { "name": "Fire", "clip": "clips/spin.json",
                  "behaviours": [ { "type": "Recorder", "label": "Fire" }, { "type": "Recorder", "label": "Fire#2", "state": "Fire" } ] } ],
    "subStateMachines": [ { "name": "GetUp", "states": [
        { "name": "Back", "behaviours": [ { "type": "Recorder", "label": "GetUp.Back" } ] } ] } ],
    "transitions": [ { "from": "Idle", "to": "Fire", "conditions": [ { "parameter": "Fire" } ], "duration": 0.1 },
                     { "from": "Fire", "to": "Idle", "exitTime": 1, "duration": 0.1 } ] })");
  c->Advance(0.02f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enter Idle"})) << "the default state is entered on the first step";
  Calls().clear();
  c->SetTrigger(AnimationController::StringToHash("Fire"));
  // Exit and enter calls come when the fade starts, not when it ends: the fade lasts 0.1 and has
  // only just begun. The behaviours of one state are called in the order they are listed.
  c->Advance(0.02f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"exit Idle", "enter Fire", "enter Fire#2"}));
  Calls().clear();
  // Play arrives in the middle of the fade and ends it. Its calls are made at once, without
  // waiting for an advance, and Idle gets no second exit because it was left when the fade
  // started.
  c->Play("GetUp.Back");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"exit Fire", "exit Fire#2", "enter GetUp.Back"}));
  EXPECT_FALSE(c->IsInTransition(0)) << "Play switches without a cross-fade";
  Calls().clear();
  c->Play("Fire");
  // This covers 3 s: "Hit" at 0.5, then the exit at the end of the 1 s clip and the fade to Idle.
  // The trigger was used up earlier, so Idle is not left again and the list ends there.
  for (int i = 0; i < 60; i++) c->Advance(0.05f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"exit GetUp.Back", "enter Fire", "enter Fire#2", "Hit", "exit Fire",
                                               "exit Fire#2", "enter Idle"}));
}

TEST_F(AnimationTest, PlayingAnUnknownStateChangesNothing) {
  AnimationController* c = Controller(kThreeStates);
  c->Play("S2");
  c->Play("Nowhere");
  // The state exists, but the index 1 does not match anything in this machine, so the call is
  // ignored just like the unknown name before it.
  c->Play("S1", 1);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("S2"));
}

TEST_F(AnimationTest, IsNameTakesFullAndShortNamesInSubStateMachines) {
  AnimationController* c = Controller(R"({
    "states": [ { "name": "Idle" } ],
    "subStateMachines": [ { "name": "GetUp", "states": [ { "name": "GetUpFromBelly" }, { "name": "GetUpFromBack" }, { "name": "Fall" } ] },
                          { "name": "Swim", "states": [ { "name": "Fall" } ] } ] })");
  c->Play("GetUp.GetUpFromBack");
  // Held by value and used only until the next Play; later checks ask the controller again.
  AnimationStateInfo s = c->GetCurrentStateInfo(0);
  EXPECT_TRUE(s.IsName("GetUp.GetUpFromBack"));
  EXPECT_TRUE(s.IsName("GetUpFromBack"));
  EXPECT_EQ(s.fullPathHash, AnimationController::StringToHash("GetUp.GetUpFromBack"));
  // Names must match as a whole. The name of the group alone, a longer path, a sibling state and
  // the empty string are all refused.
  for (const char* other : {"GetUp.GetUpFromBelly", "GetUpFromBelly", "GetUp", "Idle", "GetUp.GetUpFromBack.x", ""})
    EXPECT_FALSE(s.IsName(other)) << other;
  c->Play("GetUpFromBelly");  // a unique short name plays too
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("GetUp.GetUpFromBelly"));
  c->Play("Fall");  // two states are called Fall: the full name is needed
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("GetUp.GetUpFromBelly"));
  c->Play("Swim.Fall");
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Swim.Fall"));
  // The two states share their short name, so only the full name can tell them apart.
  EXPECT_FALSE(c->GetCurrentStateInfo(0).IsName("GetUp.Fall"));
}

// The step count is the clip length divided by speed and by 0.125. hold.json lasts 2 s; at speed
// 0.5 that takes 4 s, or 32 steps.
struct TimeCase {
  const char* clip;
  float speed;
  int stepsToOnePlay;  // steps of 0.125 s until one play-through
};

class NormalisedTime : public AnimationTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(NormalisedTime, PassesOneAfterOnePlayThrough) {
  const TimeCase& p = GetParam();
  AnimationController* c = Controller(std::string(R"({ "states": [ { "name": "S", "clip": ")") + p.clip +
                                      R"(", "speed": )" + std::to_string(p.speed) + " } ] }");
  c->Play("S", 0, 0);
  // Starts at 1 to make one step fewer than a full play-through. With 8 steps this stops at 0.875,
  // and the next advance reaches 1.
  for (int i = 1; i < p.stepsToOnePlay; i++) c->Advance(0.125f);
  EXPECT_LT(c->GetCurrentStateInfo(0).normalizedTime, 1.0f);
  c->Advance(0.125f);
  EXPECT_GE(c->GetCurrentStateInfo(0).normalizedTime, 1.0f);
  for (int i = 0; i < p.stepsToOnePlay; i++) c->Advance(0.125f);
  EXPECT_GE(c->GetCurrentStateInfo(0).normalizedTime, 2.0f) << "keeps counting play-throughs";
  // The upper limit catches a single step too many: even the slowest case moves 0.03125 a step,
  // which is more than the 0.01 allowed.
  EXPECT_LT(c->GetCurrentStateInfo(0).normalizedTime, 2.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalisedTime,
                         ::testing::Values(TimeCase{"clips/spin.json", 1, 8}, TimeCase{"clips/loop.json", 1, 8},
                                           TimeCase{"clips/loop.json", 2, 4}, TimeCase{"clips/hold.json", 1, 16},
                                           TimeCase{"clips/hold.json", 0.5f, 32}));

TEST_F(AnimationTest, PlayStartsAtTheGivenNormalisedTime) {
  AnimationController* c =
      Controller(R"({ "states": [ { "name": "Idle" }, { "name": "H", "clip": "clips/hold.json" } ] })");
  c->Play("H", 0, 0.5f);
  // Read before any advance, so Play must set the state and its time at once.
  EXPECT_FLOAT_EQ(c->GetCurrentStateInfo(0).normalizedTime, 0.5f);
  EXPECT_FLOAT_EQ(c->GetCurrentStateInfo(0).length, 2.0f);
  // Writes the pose for the start time, 0.5 of 2 s, without moving on from it.
  c->Advance(0.0f);
  EXPECT_NEAR(Bone(c, "Hips")->localPosition().y, 0.7f, 1e-5f);
}

}  // namespace

namespace {

// A cross-fade runs to its end before the new state's own transitions are
// looked at: one whose conditions already hold waits for the fade, and its
// trigger stays set until then.
TEST_F(AnimationTest, TransitionsWaitForTheCrossFadeToEnd) {
  // Both triggers are set before the first step, so the transition out of S1 is ready from the
  // moment S1 becomes current and only the fade can hold it back.
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Go", "type": "trigger" }, { "name": "On", "type": "trigger" } ],
    "states": [ { "name": "Idle", "clip": "clips/still.json" },
                { "name": "S1", "clip": "clips/still.json" },
                { "name": "S2", "clip": "clips/still.json" } ],
    "transitions": [
      { "from": "Idle", "to": "S1", "duration": 0.5, "conditions": [ { "parameter": "Go" } ] },
      { "from": "S1", "to": "S2", "conditions": [ { "parameter": "On" } ] } ] })");
  int go = AnimationController::StringToHash("Go"), on = AnimationController::StringToHash("On");
  c->SetTrigger(go);
  c->SetTrigger(on);
  c->Advance(0.125f);
  ASSERT_TRUE(c->GetCurrentStateInfo(0).IsName("S1"));
  // The fade began at this advance's end: 0.5 s of advances still to come.
  for (int i = 1; i <= 3; i++) {
    // After these three advances the fade stands at 0.125, 0.25 and 0.375 of its 0.5 s. The
    // trigger is checked each time too, since it could be lost without the state changing.
    c->Advance(0.125f);
    ASSERT_TRUE(c->GetCurrentStateInfo(0).IsName("S1")) << "left during the fade, advance " << i;
    ASSERT_TRUE(c->GetBool(on)) << "advance " << i;
  }
  c->Advance(0.125f);  // the fade ends, and the waiting transition fires
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("S2"));
  EXPECT_FALSE(c->GetBool(on));
}

}  // namespace

}  // namespace volley
