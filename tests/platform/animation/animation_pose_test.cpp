/*
 * Checks what an animation controller does to its object as time passes: which clip events fire,
 * how bones are posed, how parameters start, and which controllers the frame loop steps.
 * Controllers are built from inline JSON and moved either by Advance(dt), which gives exact clip
 * times, or by Frames(n), where the frame loop decides who is stepped. Results are read from bone
 * nodes, from the counters of EventProbe, or from the Calls() log. That log is shared by all
 * controllers of a test and keeps growing, so a test interested only in later calls clears it
 * first.
 */
#include <gtest/gtest.h>

#include "animation_support.h"
#include "platform/core/time.h"

namespace volley {

namespace {

// The clip path is pasted into the JSON as it is, so it must not hold quotes or backslashes. With
// one state and no transitions the controller can't leave "S", so the time in the clip is simply
// the sum of the advances.
std::string OneState(const std::string& clip) {
  return R"({ "states": [ { "name": "S", "clip": ")" + clip + R"(" } ] })";
}

// The hits and shots are totals after all frames. For loop.json with 25 steps of 0.1 the run
// covers 2.5 s: "Hit" at 0.25, 1.25 and 2.25 gives 3, "Shoot" at 0.75 and 1.75 gives 2.
struct EventCase {
  const char* clip;
  float dt;
  int frames;
  int hits, shots;
};

class Events : public AnimationTest, public ::testing::WithParamInterface<EventCase> {};

// An event counts when a step passes its time, however long the step is. One step of 0.7 over
// spin.json passes 0.5 and fires once; three steps of 5.0 still give one hit, because the clip
// doesn't loop. The run ends lie away from event times, so rounding in the summed steps can't
// change a count.
TEST_P(Events, FireOncePerCrossing) {
  const EventCase& p = GetParam();
  AnimationController* c = Controller(OneState(p.clip));
  for (int i = 0; i < p.frames; i++) c->Advance(p.dt);
  auto* probe = c->GetComponent<EventProbe>();
  EXPECT_EQ(probe->hits, p.hits);
  EXPECT_EQ(probe->shots, p.shots);
}

// spin.json: no loop, "Hit" at 0.5 of 1 s. loop.json: loops, "Hit" at 0.25, "Shoot" at 0.75 of 1 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, Events,
    ::testing::Values(EventCase{"clips/spin.json", 0.1f, 4, 0, 0}, EventCase{"clips/spin.json", 0.1f, 30, 1, 0},
                      EventCase{"clips/spin.json", 0.7f, 1, 1, 0}, EventCase{"clips/spin.json", 5.0f, 3, 1, 0},
                      EventCase{"clips/loop.json", 0.1f, 10, 1, 1}, EventCase{"clips/loop.json", 0.1f, 25, 3, 2},
                      EventCase{"clips/loop.json", 0.5f, 1, 1, 0},
                      // One long frame over more than two loops.
                      EventCase{"clips/loop.json", 2.6f, 1, 3, 2}, EventCase{"clips/loop.json", 0.3f, 20, 6, 6}));

TEST_F(AnimationTest, EventsOfOneFrameComeInTimeOrderAcrossTheLoop) {
  AnimationController* c = Controller(OneState("clips/loop.json"));
  c->Advance(0.5f);
  // The first advance has already logged the "Hit" at 0.25, which must not mix with the calls of
  // the step under test.
  Calls().clear();
  c->Advance(1.0f);  // 0.5 .. 1.5: Shoot at 0.75, then Hit at 1.25
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Shoot", "Hit"}));
}

TEST_F(AnimationTest, AnEventAtTheStartTimeFiresOnceWhenPlayedFromThere) {
  AnimationController* c = Controller(OneState("clips/spin.json"));
  // The start 0.5 is normalised, which in this 1 s clip is exactly the time of "Hit". The first
  // step must therefore include its own start time, and the second must not fire the event again.
  c->Play("S", 0, 0.5f);
  c->Advance(0.1f);
  c->Advance(0.1f);
  EXPECT_EQ(c->GetComponent<EventProbe>()->hits, 1);
}

TEST_F(AnimationTest, EventsReachEveryComponentOfTheObjectThroughTheFrameLoop) {
  AnimationController* c = Controller(OneState("clips/spin.json"));
  // This probe joins after Controller() has set the object up, so the event must also reach a
  // component added later.
  auto* second = c->object()->AddComponent<EventProbe>();
  // At 10 frames a second each frame is 0.1 s. Four frames end near 0.4 and six near 0.6, so the
  // checks sit on either side of the "Hit" at 0.5 and never on it.
  Time::SetTargetFrameRate(10);
  Frames(4);
  EXPECT_EQ(c->GetComponent<EventProbe>()->hits, 0);
  Frames(2);
  EXPECT_EQ(c->GetComponent<EventProbe>()->hits, 1);
  EXPECT_EQ(second->hits, 1);
  // Two more seconds run well past the end of the clip, where a finished clip must not fire again.
  Frames(20);
  EXPECT_EQ(second->hits, 1);
}

TEST_F(AnimationTest, ClipsSetLocalRotationsAndPositions) {
  AnimationController* c = Controller(R"({ "states": [ { "name": "Spin", "clip": "clips/spin.json" },
                                                       { "name": "Hold", "clip": "clips/hold.json" } ] })");
  Node* spine = Bone(c, "Hips/Spine");
  Node* hips = Bone(c, "Hips");
  // The spine turns evenly from 0 to 90 degrees in 1 s, so 0.5 s gives 45 and 0.75 s gives 67.5.
  c->Advance(0.5f);
  EXPECT_LT(AngleTo(spine, {45, 0, 0}), 0.01f);
  c->Advance(0.25f);
  EXPECT_LT(AngleTo(spine, {67.5f, 0, 0}), 0.01f);
  c->Advance(1.0f);  // past the end of a clip that does not loop: it holds the last key
  EXPECT_LT(AngleTo(spine, {90, 0, 0}), 0.01f);
  EXPECT_NEAR(hips->localPosition().y, 0.95f, 1e-6f) << "spin.json does not move the hips";

  c->Play("Hold");
  c->Advance(1.0f);
  EXPECT_NEAR(hips->localPosition().y, 0.7f, 1e-5f);
  EXPECT_LT(AngleTo(Bone(c, "Hips/Spine/Head"), {0, 0, 30}), 0.01f);
  EXPECT_LT(AngleTo(spine, {0, 0, 0}), 0.01f) << "a bone the state's clip leaves alone returns to its bind pose";
  c->Play("Spin");
  // A step of zero length still evaluates the state and writes the pose, so the hips and head left
  // over from "Hold" are reset without moving the clip on.
  c->Advance(0.0f);
  EXPECT_NEAR(hips->localPosition().y, 0.95f, 1e-6f);
  EXPECT_LT(AngleTo(Bone(c, "Hips/Spine/Head"), {0, 0, 0}), 0.01f);
}

TEST_F(AnimationTest, LoopingClipsWrapAndSamplingBackwardsAfterALoopStaysRight) {
  AnimationController* c = Controller(OneState("clips/loop.json"));
  Node* spine = Bone(c, "Hips/Spine");
  // The steps add up to the times listed beside the angles. The angle rises to 40 at the half and
  // falls back to 0 at the end, so phases 0.25 and 0.75 both give 20. The last step goes from
  // phase 0.75 to 0.25 of the next loop, an earlier place in the clip than the sample before it.
  const float dts[] = {0.25f, 0.25f, 0.5f, 0.75f, 0.5f};
  const float ys[] = {20, 40, 0, 20, 20};  // at 0.25, 0.5, 1.0, 1.75, 2.25
  for (int i = 0; i < 5; i++) {
    c->Advance(dts[i]);
    EXPECT_LT(AngleTo(spine, {0, ys[i], 0}), 0.05f) << "step " << i;
  }
}

TEST_F(AnimationTest, CrossFadeBlendsFromTheOldPoseToTheNew) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Go", "type": "trigger" } ],
    "states": [ { "name": "Bent", "clip": "clips/spin.json" }, { "name": "Straight", "clip": "clips/still.json" } ],
    "transitions": [ { "from": "Bent", "to": "Straight", "duration": 0.5, "conditions": [ { "parameter": "Go" } ] } ] })");
  Node* spine = Bone(c, "Hips/Spine");
  // Starting at the clip's end makes the old pose a steady 90 degrees, so any change in the angle
  // comes from the fade alone.
  c->Play("Bent", 0, 1.0f);
  c->SetTrigger(AnimationController::StringToHash("Go"));
  // The zero step takes the transition but adds nothing to the fade, so the old pose still has
  // full weight. Later angles follow the fade of 0.5 s: after 0.25 half of 90 is left, after 0.375
  // a quarter, 22.5, and after 0.5 nothing.
  c->Advance(0.0f);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Straight")) << "the new state is current from the start of the fade";
  EXPECT_TRUE(c->IsInTransition(0));
  EXPECT_LT(AngleTo(spine, {90, 0, 0}), 0.01f);
  c->Advance(0.25f);
  EXPECT_LT(AngleTo(spine, {45, 0, 0}), 0.01f);
  c->Advance(0.125f);
  EXPECT_LT(AngleTo(spine, {22.5f, 0, 0}), 0.01f);
  c->Advance(0.125f);
  EXPECT_FALSE(c->IsInTransition(0));
  EXPECT_LT(AngleTo(spine, {0, 0, 0}), 0.01f);
}

// The parameter picks the way to switch off: true deactivates the whole object, false disables
// just the controller.
class Disabled : public AnimationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Disabled, ControllerLeavesTheBonesAlone) {
  bool viaObject = GetParam();
  AnimationController* c = Controller(OneState("clips/loop.json"));
  Node* spine = Bone(c, "Hips/Spine");
  // These frames prove that the controller was moving the spine before it is stopped. They must
  // end before 0.25 s of clip time, since the "Hit" counter is expected to be 0 further down.
  Frames(5);
  EXPECT_GT(Quaternion::Angle(spine->localRotation(), Quaternion::Identity()), 1.0f);
  if (viaObject)
    c->object()->SetActive(false);
  else
    c->SetEnabled(false);
  float time = c->GetCurrentStateInfo(0).normalizedTime;
  // The clip turns the spine about y, so a turn about z is a pose it can't produce. Exact equality
  // afterwards shows that nothing wrote to the bone.
  Quaternion posed = Quaternion::Euler(0, 0, 45);
  spine->SetLocalRotation(posed);
  Frames(30);
  EXPECT_EQ(spine->localRotation(), posed);
  EXPECT_EQ(c->GetCurrentStateInfo(0).normalizedTime, time) << "a disabled controller does not advance";
  EXPECT_EQ(c->GetComponent<EventProbe>()->hits, 0);
  if (viaObject)
    c->object()->SetActive(true);
  else
    c->SetEnabled(true);
  Frames(1);
  EXPECT_NE(spine->localRotation(), posed);
  EXPECT_GT(c->GetCurrentStateInfo(0).normalizedTime, time);
}

INSTANTIATE_TEST_SUITE_P(Ways, Disabled, ::testing::Bool());

TEST_F(AnimationTest, HumanBonesFollowTheBoneMapAndClipsFollowIt) {
  SceneObject* o = Scene::Instantiate(Content::LoadTemplate("rig.json"), nullptr);
  auto* c = o->AddComponent<AnimationController>();
  // The map is filled in before the controller asset is set, so that it is there when the clip's
  // bones are looked up. The clip's hips motion then lands on "Pelvis", while the node really
  // named "Hips" keeps its 0.95. Bones missing from the map are found by their own names, and one
  // the rig lacks gives null.
  c->boneMap = {{HumanBone::Hips, "Pelvis"}};
  c->SetController(Inline(OneState("clips/hold.json")));
  Node* pelvis = o->node()->Find("Hips/Pelvis");
  EXPECT_EQ(c->GetBone(HumanBone::Hips), pelvis);
  EXPECT_EQ(c->GetBone(HumanBone::Head), o->node()->Find("Hips/Spine/Head"));
  EXPECT_EQ(c->GetBone(HumanBone::RightHand), o->node()->Find("Hips/Spine/RightUpperArm/RightHand"));
  EXPECT_EQ(c->GetBone(HumanBone::Chest), nullptr);
  c->Advance(1.0f);
  EXPECT_NEAR(pelvis->localPosition().y, 0.7f, 1e-5f);
  EXPECT_NEAR(o->node()->Find("Hips")->localPosition().y, 0.95f, 1e-6f);
}

TEST_F(AnimationTest, AMountDoesNotTakeTheBonesOfItsRider) {
  for (bool riderHasController : {true, false}) {
    SCOPED_TRACE(riderHasController ? "rider animated" : "rider without controller");
    SceneObject* mount = Scene::Instantiate(Content::LoadTemplate("mount.json"), nullptr);
    SceneObject* rider = mount->node()->Find("Body/Seat/Rider")->object();
    // This controller gets no asset; its presence alone keeps the mount from reaching into the
    // rider's bones.
    if (riderHasController) rider->AddComponent<AnimationController>();
    auto* c = mount->AddComponent<AnimationController>();
    c->SetController(Inline(OneState("clips/spin.json")));
    c->Advance(0.5f);
    Node* own = mount->node()->Find("Body/Spine");
    Node* riders = rider->node()->Find("Hips/Spine");
    // Without a controller of its own the rider is just part of the mount's hierarchy.
    EXPECT_EQ(AngleTo(own, {45, 0, 0}) < 0.01f, riderHasController);
    // Just one of the two spines turns in each pass: the mount's own when the rider has a
    // controller, otherwise the rider's.
    EXPECT_EQ(AngleTo(riders, {45, 0, 0}) < 0.01f, !riderHasController);
  }
}

TEST_F(AnimationTest, ParametersStartAtTheirDefaultsAndUnknownOnesAreIgnored) {
  AnimationController* c = Controller(R"({
    "parameters": [ { "name": "Run", "type": "bool", "default": true }, { "name": "Idle", "type": "int", "default": -1 },
                    { "name": "Blend", "type": "float", "default": 0.25 }, { "name": "Go", "type": "trigger" } ],
    "states": [ { "name": "S" } ] })");
  EXPECT_TRUE(c->GetBool(AnimationController::StringToHash("Run")));
  EXPECT_EQ(c->GetInteger(AnimationController::StringToHash("Idle")), -1);
  EXPECT_FLOAT_EQ(c->GetFloat(AnimationController::StringToHash("Blend")), 0.25f);
  // Triggers can be read through GetBool, and one that was never set reads false.
  EXPECT_FALSE(c->GetBool(AnimationController::StringToHash("Go")));
  c->SetInteger(AnimationController::StringToHash("Run"), 5);  // wrong type: ignored
  c->SetBool(AnimationController::StringToHash("Missing"), true);
  EXPECT_TRUE(c->GetBool(AnimationController::StringToHash("Run")));
  EXPECT_FALSE(c->GetBool(AnimationController::StringToHash("Missing")));
}

TEST_F(AnimationTest, InstancesHaveTheirOwnStateAndBehaviours) {
  ControllerAsset* a = Inline(R"({
    "parameters": [ { "name": "Go", "type": "trigger" } ],
    "states": [ { "name": "Idle" }, { "name": "Next", "behaviours": [ { "type": "Recorder", "label": "Next" } ] } ],
    "transitions": [ { "from": "Idle", "to": "Next", "conditions": [ { "parameter": "Go" } ] } ] })");
  AnimationController* first = Controller(a);
  first->SetTrigger(AnimationController::StringToHash("Go"));
  // The copy is made from the live object after the trigger was set but before any step, so a
  // trigger carried over would send the copy to "Next" in the coming frame. Both controllers use
  // the same asset, which must therefore hold no running state.
  SceneObject* copy = Scene::Instantiate(first->object(), nullptr);
  auto* second = copy->GetComponent<AnimationController>();
  ASSERT_NE(second, nullptr);
  Frames(1);
  EXPECT_TRUE(first->GetCurrentStateInfo(0).IsName("Next"));
  EXPECT_TRUE(second->GetCurrentStateInfo(0).IsName("Idle")) << "a copy starts over, without the trigger";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enter Next"}));
}

TEST_F(AnimationTest, ServerAnimatesControllersWhileTheyAreActiveAndEnabled) {
  auto* server = AnimationServer::Get();
  ASSERT_NE(server, nullptr);
  AnimationController* c = Controller(OneState("clips/loop.json"));
  EXPECT_EQ(server->controllerCount(), 1u);
  c->SetEnabled(false);
  EXPECT_EQ(server->controllerCount(), 0u);
  // Enabled again so that the destruction has a registered controller to remove. SetEnabled
  // changes the count at once, while the count after Destroy is read once a frame has run.
  c->SetEnabled(true);
  Scene::Destroy(c->object());
  Frames(1);
  EXPECT_EQ(server->controllerCount(), 0u);
  // Templates never animate.
  EXPECT_EQ(Content::LoadTemplate("rig.json")->GetComponent<AnimationController>(), nullptr);
}

}  // namespace

namespace {

TEST_F(AnimationTest, ControllersStepInTheOrderTheyBecameActive) {
  std::string text = R"({ "states": [ { "name": "S", "clip": "clips/spin.json",
      "behaviours": [ { "type": "Recorder", "label": "LABEL", "state": "S" } ] } ] })";
  std::vector<AnimationController*> made;
  for (const char* label : {"first", "second", "third"}) {
    std::string t = text;
    // The 5 is the length of "LABEL". Each controller needs its own label, as the shared log is
    // the only record of who stepped when.
    t.replace(t.find("LABEL"), 5, label);
    made.push_back(Controller(t));
  }
  // Both calls come before the first step, when no state has been entered, so the log gets no exit
  // entry from them.
  made[0]->SetEnabled(false);
  made[0]->SetEnabled(true);  // now the last to have become active
  // One frame at this rate is 0.5 s, just enough to reach "Hit", so a single frame shows both the
  // enter call and the event of every controller.
  Time::SetTargetFrameRate(2);
  Frames(1);
  // Each controller makes its enter calls and fires its events before the next one steps.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enter second", "Hit", "enter third", "Hit", "enter first", "Hit"}));
}

}  // namespace

}  // namespace volley
