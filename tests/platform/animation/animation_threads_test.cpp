#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "animation_support.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/fields.h"
#include "platform/core/time.h"
#include "support/deadline.h"

namespace volley {

namespace {

// The local rotation of each watched node in degrees from its bind, taken
// by a behaviour's enter call or by an event.
std::vector<Node*>& Watched() {
  static std::vector<Node*> nodes;
  return nodes;
}
std::vector<float>& Seen() {
  static std::vector<float> angles;
  return angles;
}
void Look() {
  for (Node* n : Watched()) Seen().push_back(Quaternion::Angle(n->localRotation(), Quaternion::Identity()));
}

class LookOnEnter : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(LookOnEnter)
 public:
  void OnStateEnter(AnimationController&, const AnimationStateInfo&, int) override { Look(); }
};
VOLLEY_REGISTER_STATE_BEHAVIOUR(LookOnEnter) {}

class LookOnEvent : public Component {
  VOLLEY_COMPONENT(LookOnEvent)
 public:
  void Hit() { Look(); }
};
VOLLEY_REGISTER(LookOnEvent) { t.Method("Hit", &LookOnEvent::Hit); }

class AnimationThreads : public AnimationTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = AnimationTest::Options();
    o.threads = threads;
    return o;
  }
  void SetUp() override {
    AnimationTest::SetUp();
    Watched().clear();
    Seen().clear();
  }

  // Workers that never finish a frame fail the test here, also under ThreadSanitizer's slowdown.
  Deadline deadline{120, "an animation threads test"};

  // Mounts swaying their seats under animated riders that cross-fade
  // between two clips and fire events, and units on foot, each started at
  // its own time; then every node's local pose and version, bit for bit,
  // and the calls made, in order.
  std::string Played(int count) {
    threads = count;
    Restart();
    Calls().clear();
    ControllerAsset* sway = Inline(R"({ "states": [ { "name": "Sway", "clip": "clips/sway.json" } ] })");
    ControllerAsset* rider = Inline(R"({ "states": [ { "name": "Play", "clip": "clips/loop.json" },
                                                     { "name": "After", "clip": "clips/spin.json" } ],
      "transitions": [ { "from": "Play", "to": "After", "exitTime": 0.9, "duration": 0.25 },
                       { "from": "After", "to": "Play", "exitTime": 1, "duration": 0.2 } ] })");
    std::vector<SceneObject*> roots;
    // 260 skeletons: enough for four threads to be woken.
    for (int i = 0; i < 130; i++) {
      SceneObject* mount = Scene::Instantiate(Content::LoadTemplate("mount.json"), nullptr);
      SceneObject* r = mount->node()->Find("Body/Seat/Rider")->object();
      r->AddComponent<EventProbe>();
      // The rider steps before its mount for some, after it for others.
      auto* rc = i % 2 ? r->AddComponent<AnimationController>() : nullptr;
      auto* mc = mount->AddComponent<AnimationController>();
      if (!rc) rc = r->AddComponent<AnimationController>();
      mc->SetController(sway);
      rc->SetController(rider);
      rc->Play("Play", 0, 0.07f * static_cast<float>(i));
      roots.push_back(mount);
      AnimationController* foot = Controller(rider);
      foot->Play("Play", 0, 0.11f * static_cast<float>(i));
      roots.push_back(foot->object());
    }
    Time::SetTargetFrameRate(30);
    Frames(45);
    std::ostringstream out;
    std::vector<const Node*> stack;
    for (SceneObject* o : roots) stack.push_back(o->node());
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      Vector3 p = n->localPosition();
      Quaternion q = n->localRotation();
      for (float x : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        out << bits << ' ';
      }
      out << n->version() << '\n';
      for (const Node* c : n->children()) stack.push_back(c);
    }
    for (auto& c : Calls()) out << c << '\n';
    return out.str();
  }

  int threads = 1;
};

TEST_F(AnimationThreads, PosesVersionsAndCallsAreTheSameWhateverTheThreadCount) {
  std::string one = Played(1);
  EXPECT_NE(one.find("Shoot"), std::string::npos) << "the run fires events";
  for (int n : {2, 4}) EXPECT_EQ(Played(n), one) << n << " threads";
}

// A controller stepping later sees, in its enter calls and its events, the
// poses written this frame by those stepped before it, as without workers
// (260 of them: enough for four threads to be woken).
TEST_F(AnimationThreads, CallbacksSeeThePosesOfControllersSteppedBefore) {
  for (int count : {1, 4}) {
    SCOPED_TRACE(std::to_string(count) + " threads");
    threads = count;
    Restart();
    Watched().clear();
    Seen().clear();
    ControllerAsset* spin = Inline(R"({ "states": [ { "name": "S", "clip": "clips/spin.json" } ] })");
    for (int i = 0; i < 260; i++) Watched().push_back(Bone(Controller(spin), "Hips/Spine"));
    AnimationController* late = Controller(Inline(R"({ "states": [ { "name": "S", "clip": "clips/spin.json",
        "behaviours": [ { "type": "LookOnEnter" } ] } ] })"));
    late->object()->AddComponent<LookOnEvent>();
    Time::SetTargetFrameRate(4);
    Frames(1);  // 0.25 s: the enter call sees 22.5 degrees
    Frames(1);  // 0.5 s: the Hit event sees 45
    ASSERT_EQ(Seen().size(), 2 * Watched().size());
    for (size_t i = 0; i < Watched().size(); i++) {
      EXPECT_NEAR(Seen()[i], 22.5f, 0.01f) << "enter, controller " << i;
      EXPECT_NEAR(Seen()[Watched().size() + i], 45.0f, 0.01f) << "event, controller " << i;
    }
  }
}

// A mount's bone writes reach its rider's nodes, so the two poses are one
// task, wherever the rider's controller stands in the step order.
TEST_F(AnimationThreads, ARiderIsPosedInTheSameTaskAsItsMount) {
  threads = 4;
  Restart();
  ControllerAsset* sway = Inline(R"({ "states": [ { "name": "Sway", "clip": "clips/sway.json" } ] })");
  ControllerAsset* loop = Inline(R"({ "states": [ { "name": "Play", "clip": "clips/loop.json" } ] })");
  std::vector<SceneObject*> riders;
  for (int i = 0; i < 9; i++) {
    SceneObject* mount = Scene::Instantiate(Content::LoadTemplate("mount.json"), nullptr);
    mount->AddComponent<AnimationController>()->SetController(sway);
    // The last three riders have no controller: their nodes are the mount's.
    if (i < 6) riders.push_back(mount->node()->Find("Body/Seat/Rider")->object());
  }
  for (int i = 0; i < 5; i++) Controller(loop);
  for (SceneObject* r : riders) r->AddComponent<AnimationController>()->SetController(loop);
  Frames(1);
  EXPECT_EQ(AnimationServer::Get()->lastBatchGroups(), 9u + 5u);
  EXPECT_GT(AngleTo(riders[0]->node()->Find("Hips/Spine"), {0, 0, 0}), 0.1f) << "the riders are posed";
}

}  // namespace

}  // namespace volley
