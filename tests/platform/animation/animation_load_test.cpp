/*
 * Feeds faulty controller and clip texts to the parsers and checks that the load stops with an
 * error naming the file, the line and the item. A BadFile pairs a text with a needle, and LineOf
 * turns the needle into the line number the message must carry, so the line breaks inside the
 * texts are part of the cases. The later tests load rigs from files to check missing bones and
 * bone maps. The last two sample clips, comparing a reused cursor with a fresh one and prepared
 * key spans with a full slerp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "animation_support.h"
#include "platform/animation/state_behaviour_type.h"

namespace volley {

namespace {

// The 1-based line of the first occurrence of `needle` in `text`.
int LineOf(const std::string& text, const std::string& needle) {
  size_t at = text.find(needle);
  if (at == std::string::npos) return -1;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// One faulty text and what its error must say. The first occurrence of the needle decides the
// line, so it has to be long enough to skip similar text further up.
struct BadFile {
  const char* what;
  const char* text;
  const char* needle;    // the faulty item: the error points at its line
  const char* mentions;  // a word the message must contain
};

// Returns the message of a ContentError, or an empty string when nothing was thrown. Other
// exception types pass through and fail the test, so an empty result means that the text loaded.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "";
}

class BadController : public AnimationTest, public ::testing::WithParamInterface<BadFile> {};

// The message must have the file name and line joined as "inline.json:5:", the word given by the
// case, and the word "expected", so it also tells what would have been accepted.
TEST_P(BadController, StopsTheLoadNamingFileLineAndItem) {
  const BadFile& p = GetParam();
  std::string text = p.text;
  std::string message = ErrorOf([&] { ControllerAsset::Parse(ParseJson(text, "inline.json")); });
  ASSERT_FALSE(message.empty()) << "loaded: " << p.what;
  EXPECT_NE(message.find("inline.json:" + std::to_string(LineOf(text, p.needle)) + ":"), std::string::npos) << message;
  EXPECT_NE(message.find(p.mentions), std::string::npos) << message;
  EXPECT_NE(message.find("expected"), std::string::npos) << message;
}

const char* kStates = R"("states": [ { "name": "Idle" }, { "name": "Run" } ])";

std::string With(const std::string& body) { return "{\n" + std::string(kStates) + ",\n" + body + "\n}"; }

const std::string kUnknownState = With(R"("transitions": [
  { "from": "Idle",
    "to": "Nowhere", "exitTime": 1 } ])");
const std::string kUnknownFrom = With(R"("transitions": [
  { "from": "Somewhere",
    "to": "Run", "exitTime": 1 } ])");
const std::string kUnknownParameter = With(R"("parameters": [ { "name": "Run", "type": "bool" } ],
"transitions": [ { "from": "Idle", "to": "Run",
  "conditions": [
    { "parameter": "Speedy" } ] } ])");
// A bool has no order, so "greater" is refused even though a value is given.
const std::string kBoolGreater = With(R"("parameters": [ { "name": "Run", "type": "bool" } ],
"transitions": [ { "from": "Idle", "to": "Run", "conditions": [
    { "parameter": "Run", "mode": "greater", "value": 1 } ] } ])");
// The missing value has no line of its own, so the error points at the condition. The needle
// includes "mode" because "Val" alone would first match the declaration above.
const std::string kIntNoValue = With(R"("parameters": [ { "name": "Val", "type": "int" } ],
"transitions": [ { "from": "Idle", "to": "Run", "conditions": [
    { "parameter": "Val", "mode": "equals" } ] } ])");
const std::string kIntFraction = With(R"("parameters": [ { "name": "Val", "type": "int" } ],
"transitions": [ { "from": "Idle", "to": "Run", "conditions": [ { "parameter": "Val", "mode": "equals",
    "value": 1.5 } ] } ])");
// A trigger can be tested for being set but not for being unset.
const std::string kTriggerFalse = With(R"("parameters": [ { "name": "Go", "type": "trigger" } ],
"transitions": [ { "from": "Idle", "to": "Run", "conditions": [ { "parameter": "Go",
    "mode": "false" } ] } ])");
// Equality is refused for floats, while the int case above gets past the same mode and fails on
// its value.
const std::string kFloatEquals = With(R"("parameters": [ { "name": "F", "type": "float" } ],
"transitions": [ { "from": "Idle", "to": "Run", "conditions": [ { "parameter": "F",
    "mode": "equals", "value": 1 } ] } ])");
// The first transition has neither a condition nor an exit time, so nothing would hold it back.
// The needle picks that one and not the second.
const std::string kNeverLeaves = With(R"("transitions": [ { "from": "Idle", "to": "Run" },
  { "from": "Run", "to": "Idle", "duration": 0.2 } ])");
const std::string kNoSource = With(R"("transitions": [ { "from": "Idle", "to": "Run", "exitTime": 1 },
  { "to": "Idle", "exitTime": 1 } ])");
// A transition starts from a named state or from any state; giving both is an error.
const std::string kBothSources = With(R"("transitions": [
  { "from": "Idle", "anyState": true, "to": "Run", "exitTime": 1 } ])");
const std::string kNegativeDuration = With(R"("transitions": [ { "from": "Idle", "to": "Run", "exitTime": 1,
  "duration": -0.1 } ])");
// The needle for this text ends in the closing bracket, which follows the second Idle and not the
// first, so the error must point at the repeat.
const char* kDuplicateState = R"({ "states": [ { "name": "Idle" },
  { "name": "Idle" } ] })";
// The message must use the full name G.X, which tells the reader which sub-state machine holds the
// repeat.
const char* kDuplicateInSub = R"({ "states": [ { "name": "A" } ],
  "subStateMachines": [ { "name": "G", "states": [ { "name": "X" },
    { "name": "X" } ] } ] })";
// A dot separates a sub-state machine from its state in full names, so a plain name may not
// contain one.
const char* kDottedName = R"({ "states": [
  { "name": "GetUp.Back" } ] })";
const char* kUnknownBehaviour = R"({ "states": [ { "name": "Idle", "behaviours": [
  "NoSuchBehaviour" ] } ] })";
// Recorder is a known behaviour with a text field called label, so the type resolves and the
// number 5 is what stops the load.
const char* kBehaviourField = R"({ "states": [ { "name": "Idle", "behaviours": [
  { "type": "Recorder", "label": 5 } ] } ] })";
const char* kBehaviourUnknownField = R"({ "states": [ { "name": "Idle", "behaviours": [
  { "type": "Recorder", "Range": 2 } ] } ] })";
const char* kMissingClip = R"({ "states": [ { "name": "Idle",
  "clip": "clips/nothing.json" } ] })";
// The first state's clip is good. The second names a controller file as its clip, and the error
// must point at the line in this text that names it, while the message speaks of the length that a
// clip needs.
const char* kBrokenClip = R"({ "states": [ { "name": "Idle", "clip": "clips/spin.json" },
  { "name": "Bad", "clip": "controllers/missing_bone.json" } ] })";
const char* kDefaultUnknown = R"({ "states": [ { "name": "Idle" } ],
  "defaultState": "Walk" })";
const char* kNegativeSpeed = R"({ "states": [ { "name": "Idle",
  "speed": -1 } ] })";
// The message is searched for "trigger", a type the text does not contain, so it has to list the
// types that are allowed.
const char* kParameterType = R"({ "parameters": [ { "name": "P",
  "type": "boolean" } ], "states": [ { "name": "Idle" } ] })";
const char* kTriggerDefault = R"({ "parameters": [ { "name": "P", "type": "trigger",
  "default": true } ], "states": [ { "name": "Idle" } ] })";
// The two types differ, yet the name alone makes it a duplicate.
const char* kDuplicateParameter = R"({ "parameters": [ { "name": "P", "type": "bool" },
  { "name": "P", "type": "int" } ], "states": [ { "name": "Idle" } ] })";
// The parameter list on the first line is empty too, which is fine. The needle "[] }" skips it and
// matches the empty state list.
const char* kNoStates = R"({ "parameters": [],
  "states": [] })";
const char* kUnknownKey = R"({ "states": [ { "name": "Idle" } ],
  "layers": 2 })";

// The cases store bare pointers from c_str(). The strings have static storage and are const, so
// the pointers stay valid when the tests run.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadController,
    ::testing::Values(
        BadFile{"unknown state in a transition", kUnknownState.c_str(), "Nowhere", "Nowhere"},
        BadFile{"unknown source state", kUnknownFrom.c_str(), "Somewhere", "Somewhere"},
        BadFile{"unknown parameter", kUnknownParameter.c_str(), "Speedy", "Speedy"},
        BadFile{"bool compared as a number", kBoolGreater.c_str(), "greater", "mode"},
        BadFile{"int condition without value", kIntNoValue.c_str(), "\"Val\", \"mode\"", "value"},
        BadFile{"int compared with a fraction", kIntFraction.c_str(), "1.5", "whole number"},
        BadFile{"trigger tested false", kTriggerFalse.c_str(), "\"false\"", "mode"},
        BadFile{"float tested equal", kFloatEquals.c_str(), "\"equals\"", "mode"},
        BadFile{"transition that would fire every frame", kNeverLeaves.c_str(), "{ \"from\": \"Idle\"", "exitTime"},
        BadFile{"transition without a source", kNoSource.c_str(), "{ \"to\": \"Idle\"", "anyState"},
        BadFile{"transition with two sources", kBothSources.c_str(), "{ \"from\"", "anyState"},
        BadFile{"negative cross-fade", kNegativeDuration.c_str(), "-0.1", "duration"},
        BadFile{"duplicate state", kDuplicateState, "{ \"name\": \"Idle\" } ]", "Idle"},
        BadFile{"duplicate state in a sub-state machine", kDuplicateInSub, "{ \"name\": \"X\" } ]", "G.X"},
        BadFile{"dotted state name", kDottedName, "GetUp.Back", "dots"},
        BadFile{"unknown behaviour class", kUnknownBehaviour, "\"NoSuchBehaviour\"", "NoSuchBehaviour"},
        BadFile{"behaviour field of the wrong type", kBehaviourField, "\"label\": 5", "label"},
        BadFile{"unknown behaviour field", kBehaviourUnknownField, "\"Range\"", "Range"},
        BadFile{"missing clip file", kMissingClip, "clips/nothing.json", "clips/nothing.json"},
        BadFile{"clip file that is not a clip", kBrokenClip, "controllers/missing_bone.json", "length"},
        BadFile{"unknown default state", kDefaultUnknown, "Walk", "Walk"},
        BadFile{"negative speed", kNegativeSpeed, "-1", "speed"},
        BadFile{"unknown parameter type", kParameterType, "boolean", "trigger"},
        BadFile{"trigger with a default", kTriggerDefault, "true }", "trigger"},
        BadFile{"duplicate parameter", kDuplicateParameter, "{ \"name\": \"P\", \"type\": \"int\"", "used once"},
        BadFile{"no states", kNoStates, "[] }", "at least one state"},
        BadFile{"unknown key", kUnknownKey, "layers", "layers"}));

class BadClip : public AnimationTest, public ::testing::WithParamInterface<BadFile> {};

// Works as the controller test does, but without asking for the word "expected" in the message.
TEST_P(BadClip, StopsTheLoadNamingFileLineAndItem) {
  const BadFile& p = GetParam();
  std::string text = p.text;
  std::string message = ErrorOf([&] { AnimationClip::Parse(ParseJson(text, "clip.json")); });
  ASSERT_FALSE(message.empty()) << "loaded: " << p.what;
  EXPECT_NE(message.find("clip.json:" + std::to_string(LineOf(text, p.needle)) + ":"), std::string::npos) << message;
  EXPECT_NE(message.find(p.mentions), std::string::npos) << message;
}

// The \n in a text puts the faulty item on a known line. A missing item has no line, so the error
// points at what lacks it: the clip's opening brace for the length, the bone's name for its keys.
// Key and event times are checked against the clip's own length, so 1.5 is too late in a clip of
// length 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadClip,
    ::testing::Values(
        BadFile{"no length", "{\n \"bones\": {} }", "{", "length"},
        BadFile{"zero length", "{ \"bones\": {},\n \"length\": 0 }", "\"length\"", "positive"},
        BadFile{"keys out of order",
                "{ \"length\": 1, \"bones\": { \"Hips\": { \"rotation\": [[0.5, [0, 0, 0]],\n [0.2, [0, 0, 0]]] } } }",
                "0.2", "after the previous key"},
        BadFile{"key after the end",
                "{ \"length\": 1, \"bones\": { \"Hips\": {\n \"position\": [[1.5, [0, 0, 0]]] } } }", "1.5",
                "within 0..1"},
        BadFile{"two numbers for a rotation",
                "{ \"length\": 1, \"bones\": { \"Hips\": { \"rotation\": [[0,\n [0, 0]]] } } }", "[0, 0]",
                "three numbers"},
        BadFile{"bone without keys", "{ \"length\": 1, \"bones\": {\n \"Hips\": {} } }", "\"Hips\"", "Hips"},
        BadFile{"unknown channel", "{ \"length\": 1, \"bones\": { \"Hips\": {\n \"scale\": [] } } }", "scale", "scale"},
        BadFile{"event after the end",
                "{ \"length\": 1, \"bones\": {}, \"events\": [ { \"function\": \"Hit\",\n "
                "\"time\": 2 } ] }",
                "\"time\"", "event 0"},
        BadFile{"event without a method",
                "{ \"length\": 1, \"bones\": {}, \"events\": [ { \"time\": 0.5,\n "
                "\"function\": \"\" } ] }",
                "\"function\"", "method"},
        BadFile{"unknown key", "{ \"length\": 1, \"bones\": {},\n \"speed\": 2 }", "\"speed\"", "speed"}));

// With the false option the two unknown names are listed in file order, and Recorder, which stands
// between them, is still created. The load thus goes on past an unknown name.
TEST_F(AnimationTest, UnknownBehavioursCanBeListedInsteadOfFailing) {
  std::string text = R"({ "states": [ { "name": "Fire", "behaviours": [ "FireAnimation", "Recorder", "Later" ] } ] })";
  auto a = ControllerAsset::Parse(ParseJson(text, "inline.json"), ControllerLoadOptions{false});
  EXPECT_EQ(a->states[0].unresolvedBehaviours, (std::vector<std::string>{"FireAnimation", "Later"}));
  ASSERT_EQ(a->states[0].behaviours.size(), 1u);
  EXPECT_EQ(a->states[0].behaviours[0]->type().name, "Recorder");
}

// The message must name the rig file, the bone, the clip that animates it and the component, since
// the fault lies between files that are each readable alone.
TEST_F(AnimationTest, BoneMissingFromTheSkeletonStopsTheLoad) {
  std::string message = ErrorOf([] { Content::LoadTemplate("bad_bone_rig.json"); });
  EXPECT_NE(message.find("bad_bone_rig.json:"), std::string::npos) << message;
  EXPECT_NE(message.find("'Tail'"), std::string::npos) << message;
  EXPECT_NE(message.find("clips/missing_bone.json"), std::string::npos) << message;
  EXPECT_NE(message.find("AnimationController"), std::string::npos) << message;
}

// The map is at fault here and not a clip: it sends Chest to a node the rig does not have, and the
// message must give both names.
TEST_F(AnimationTest, BoneMapNamingAMissingNodeStopsTheLoad) {
  std::string message = ErrorOf([] { Content::LoadTemplate("bad_map_rig.json"); });
  EXPECT_NE(message.find("bad_map_rig.json:"), std::string::npos) << message;
  EXPECT_NE(message.find("'Ribcage'"), std::string::npos) << message;
  EXPECT_NE(message.find("Chest"), std::string::npos) << message;
}

// Chest is mapped though the clip does not animate it, so the load checks
// map entries of their own and not only the bones a clip names.
TEST_F(AnimationTest, ABoneMapToPresentNodesLoadsAndLeadsTheBones) {
  SceneObject* o = Scene::Instantiate(Content::LoadTemplate("mapped_rig.json"), nullptr);
  auto* c = o->GetComponent<AnimationController>();
  ASSERT_NE(c, nullptr);
  Node* pelvis = o->node()->Find("Hips/Pelvis");
  // The map wins over the node's own name: the rig has a node called Hips, but the Hips bone is
  // its child Pelvis.
  EXPECT_EQ(c->GetBone(HumanBone::Hips), pelvis);
  // Chest and Spine lead to the same node, so two bones may share one.
  EXPECT_EQ(c->GetBone(HumanBone::Chest), o->node()->Find("Hips/Spine"));
  EXPECT_EQ(c->GetBone(HumanBone::Spine), o->node()->Find("Hips/Spine"));
  EXPECT_EQ(c->GetBone(HumanBone::Head), o->node()->Find("Hips/Spine/Head"));
  c->Advance(1.0f);
  // The clip's movement must reach the mapped node as well, not just the lookup.
  EXPECT_NEAR(pelvis->localPosition().y, 0.7f, 1e-5f);
  // Without a controller asset the map still leads the humanoid bones.
  c->SetController(nullptr);
  EXPECT_EQ(c->GetBone(HumanBone::Hips), pelvis);
}

// A cursor remembers where the last sample was found, to shorten the next search. The times jump
// back and forth on purpose, and a reused cursor must give exactly the result of one that starts
// at zero.
TEST_F(AnimationTest, ClipSamplingDoesNotDependOnTheCursor) {
  auto clip = AnimationClip::Parse(ParseJson(R"({ "length": 2, "bones": { "B": {
      "rotation": [[0, [0, 0, 0]], [0.5, [0, 90, 0]], [1, [0, 180, 0]], [2, [0, 270, 0]]],
      "position": [[0.5, [1, 0, 0]], [1.5, [3, 0, 0]]] } } })",
                                             "clip.json"));
  const BoneCurve& c = clip->curves[0];
  const float times[] = {1.75f, 0.25f, 0.0f, 2.0f, 0.75f, 1.0f, -1.0f, 3.0f};
  // At 1.75 the rotation is three quarters of the way from 180 at key 1 to 270 at key 2: 180 +
  // 0.75 * 90 = 247.5. Times before the first key or after the last hold that key's value, so -1
  // gives 0 and 3 gives 270.
  const float yaw[] = {247.5f, 45, 0, 270, 135, 180, 0, 270};
  // Position keys run from 0.5 to 1.5, so 0.25 gives the first value, 1, and 1.75 the last, 3. At
  // 0.75 a quarter of the way from 1 to 3 is 1.5.
  const float x[] = {3, 1, 1, 3, 1.5f, 2, 1, 3};
  int rc = 0, pc = 0;
  for (int i = 0; i < 8; i++) {
    int fresh = 0, freshP = 0;
    Quaternion q = AnimationClip::SampleRotation(c, times[i], rc);
    EXPECT_EQ(q, AnimationClip::SampleRotation(c, times[i], fresh)) << times[i];
    EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(0, yaw[i], 0)), 0.05f) << times[i];
    Vector3 p = AnimationClip::SamplePosition(c, times[i], pc);
    EXPECT_EQ(p, AnimationClip::SamplePosition(c, times[i], freshP));
    EXPECT_NEAR(p.x, x[i], 1e-5f) << times[i];
  }
}

// Key pairs keep their slerp's angle from load; sampling with it must give
// the slerp worked out in full, on every shipped clip.
TEST_F(AnimationTest, PreparedKeySpansSampleAsAFullSlerp) {
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ShippedContentPath() + "/animation/clips")) {
    auto clip = AnimationClip::Parse(LoadJsonFile(entry.path().string(), entry.path().filename().string()));
    for (const BoneCurve& c : clip->curves) {
      // A single key has no pair to prepare; with n keys there must be n - 1 spans.
      if (c.rotations.size() < 2) continue;
      ASSERT_EQ(c.rotationSpans.size(), c.rotations.size() - 1) << clip->name << " " << c.bone;
      // A copy of the curve without its spans makes the sampler work out the slerp in full, so
      // both results come from the same keys and the same function.
      BoneCurve full = c;
      full.rotationSpans.clear();
      int rc = 0, fc = 0;
      for (int i = 0; i <= 200; i++) {
        float t = clip->length * static_cast<float>(i) / 200;
        Quaternion q = AnimationClip::SampleRotation(c, t, rc), f = AnimationClip::SampleRotation(full, t, fc);
        // Compares the components and not the angle, so a quaternion of opposite sign fails
        // although it is the same rotation.
        float apart =
            std::max({std::fabs(q.x - f.x), std::fabs(q.y - f.y), std::fabs(q.z - f.z), std::fabs(q.w - f.w)});
        ASSERT_LT(apart, 1e-6f) << clip->name << " " << c.bone << " at " << t;
        compared++;
      }
    }
  }
  // Guards against a pass with nothing compared. A curve adds 201 samples, so at least five curves
  // with two or more keys are needed.
  EXPECT_GT(compared, 1000);
}

}  // namespace

}  // namespace volley
