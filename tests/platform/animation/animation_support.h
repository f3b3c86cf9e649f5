// Shared pieces of the animation tests: a recording behaviour, an event
// receiver and a fixture that builds rigs and inline controllers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animation_controller.h"
#include "platform/animation/animation_server.h"
#include "platform/core/content.h"
#include "support/engine_fixture.h"

namespace volley {

// What behaviours and event methods were called, in order.
std::vector<std::string>& Calls();

class Recorder : public StateBehaviour {
  VOLLEY_STATE_BEHAVIOUR(Recorder)
 public:
  std::string label = "?";
  std::string state;  // the state it sits on, when the label is not its name
  void OnStateEnter(AnimationController& c, const AnimationStateInfo& s, int layer) override;
  void OnStateExit(AnimationController& c, const AnimationStateInfo& s, int layer) override;
};

class EventProbe : public Component {
  VOLLEY_COMPONENT(EventProbe)
 public:
  int hits = 0, shots = 0;
  void Hit() {
    hits++;
    Calls().push_back("Hit");
  }
  void Shoot() {
    shots++;
    Calls().push_back("Shoot");
  }
};

class AnimationTest : public EngineTest {
 protected:
  EngineOptions Options() override;
  void SetUp() override;
  void TearDown() override;

  // A controller parsed from text as the file "inline.json".
  ControllerAsset* Inline(const std::string& text);
  // An instance of the fixture rig with an EventProbe and a controller.
  AnimationController* Controller(const std::string& text);
  AnimationController* Controller(ControllerAsset* asset, const std::string& rig = "rig.json");
  static Node* Bone(AnimationController* c, const std::string& path);

  std::vector<std::unique_ptr<ControllerAsset>> inline_;
};

// The angle in degrees between a node's local rotation and Euler angles.
float AngleTo(const Node* n, Vector3 euler);

}  // namespace volley
