/*
 * Records the calls that animation code makes into one shared list of strings, and builds the rigs
 * and controllers the tests run on. Recorder and EventProbe append to that list as they are
 * called, so its order is the order of the calls, and AnimationTest empties it once the engine is
 * up. Controllers parsed from text belong to the fixture, so a pointer from Inline holds until
 * TearDown.
 */
#include "animation_support.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/fields.h"

namespace volley {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Recorder::OnStateEnter(AnimationController&, const AnimationStateInfo& s, int layer) {
  // The suffix appears when the info names another state or the layer is not 0, so a test
  // expecting plain "enter X" fails on wrong info too.
  Calls().push_back("enter " + label +
                    (s.IsName(state.empty() ? label : state) && layer == 0 ? "" : " (other state's info)"));
}

void Recorder::OnStateExit(AnimationController&, const AnimationStateInfo& s, int layer) {
  Calls().push_back("exit " + label +
                    (s.IsName(state.empty() ? label : state) && layer == 0 ? "" : " (other state's info)"));
}

VOLLEY_REGISTER_STATE_BEHAVIOUR(Recorder) {
  t.Field("label", &Recorder::label);
  t.Field("state", &Recorder::state);
}

VOLLEY_REGISTER(EventProbe) {
  t.Method("Hit", &EventProbe::Hit);
  t.Method("Shoot", &EventProbe::Shoot);
}

EngineOptions AnimationTest::Options() {
  EngineOptions o = EngineTest::Options();
  o.contentDir = FixturePath("animation");
  return o;
}

void AnimationTest::SetUp() {
  Assets<AnimationClip>::Clear();
  Assets<ControllerAsset>::Clear();
  EngineTest::SetUp();
  Calls().clear();
}

void AnimationTest::TearDown() {
  // The engine goes first: its controllers were given raw pointers to assets that inline_ owns.
  EngineTest::TearDown();
  inline_.clear();
  Assets<AnimationClip>::Clear();
  Assets<ControllerAsset>::Clear();
}

ControllerAsset* AnimationTest::Inline(const std::string& text) {
  // The vector holds unique_ptrs, so its growth moves pointers and not assets, and earlier results
  // stay valid.
  inline_.push_back(ControllerAsset::Parse(ParseJson(text, "inline.json")));
  return inline_.back().get();
}

AnimationController* AnimationTest::Controller(const std::string& text) { return Controller(Inline(text)); }

AnimationController* AnimationTest::Controller(ControllerAsset* asset, const std::string& rig) {
  SceneObject* o = Scene::Instantiate(Content::LoadTemplate(rig), nullptr);
  o->AddComponent<EventProbe>();
  auto* c = o->AddComponent<AnimationController>();
  c->SetController(asset);
  return c;
}

Node* AnimationTest::Bone(AnimationController* c, const std::string& path) { return c->node()->Find(path); }

float AngleTo(const Node* n, Vector3 euler) { return Quaternion::Angle(n->localRotation(), Quaternion::Euler(euler)); }

}  // namespace volley
