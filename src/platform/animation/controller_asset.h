// Controller files (content/animation/controllers/*.json): parameters,
// the states of layer 0 (some inside sub-state machines, whose states have
// dotted full names such as "GetUp.GetUpFromBack"), and transitions.
//   { "parameters": [ { "name": "Run", "type": "bool", "default": false },
//                     { "name": "Fire", "type": "trigger" } ],
//     "defaultState": "Idle",
//     "states": [ { "name": "Idle", "clip": "animation/clips/idle.json", "speed": 1,
//                   "behaviours": [ "FireAnimation", { "type": "AttackRandom", "Range": 2 } ] } ],
//     "subStateMachines": [ { "name": "GetUp", "states": [ ... ] } ],
//     "transitions": [
//       { "from": "Idle", "to": "Fire", "duration": 0.1,
//         "conditions": [ { "parameter": "Fire" } ] },
//       { "anyState": true, "to": "Victory", "conditions": [ { "parameter": "Victory" } ] },
//       { "from": "Fire", "to": "Idle", "exitTime": 1, "duration": 0.15 } ] }
// Condition modes: "true" (bools and triggers; the default), "false" (bools),
// "equals", "notEqual", "greater", "less" with a "value" (ints; floats take
// "greater" and "less" only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/clip.h"
#include "platform/animation/state_behaviour.h"
#include "platform/core/field_traits.h"

namespace volley {

struct JsonDoc;

enum class ParameterType { Bool, Int, Float, Trigger };
enum class ConditionMode { True, False, Equals, NotEqual, Greater, Less };

struct ControllerParameter {
  std::string name;
  int hash = 0;
  ParameterType type = ParameterType::Bool;
  float defaultValue = 0;  // bools and triggers: 0 or 1
};

struct TransitionCondition {
  int parameter = 0;  // index into ControllerAsset::parameters
  ConditionMode mode = ConditionMode::True;
  float value = 0;
};

struct ControllerTransition {
  int from = -1;  // state index; -1 with anyState
  bool anyState = false;
  bool canTransitionToSelf = false;  // any-state transitions only
  int to = 0;
  std::vector<TransitionCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0;  // normalised
  float duration = 0;  // cross-fade, seconds
  float offset = 0;    // normalised start time in the destination
};

struct ControllerState {
  std::string fullName;   // "GetUp.GetUpFromBack"
  std::string shortName;  // "GetUpFromBack"
  int fullPathHash = 0, shortNameHash = 0;
  const AnimationClip* clip = nullptr;  // null: an empty state (holds the bind pose)
  float speed = 1;
  // Configured prototypes; each controller copies them.
  std::vector<std::shared_ptr<const StateBehaviour>> behaviours;
  // Behaviour names the registry did not know when loaded leniently.
  std::vector<std::string> unresolvedBehaviours;
  // For each of the asset's bones, the clip curve that drives it, or -1.
  std::vector<int> curveOfBone;
  std::vector<int> transitions;  // indices, in file order
};

struct ControllerLoadOptions {
  // When false, behaviour class names the registry does not know are
  // recorded in ControllerState::unresolvedBehaviours instead of failing,
  // for checking content without the game's behaviours linked in.
  bool requireBehaviours = true;
};

class ControllerAsset {
 public:
  std::string name;  // the content path
  std::vector<ControllerParameter> parameters;
  std::vector<ControllerState> states;
  std::vector<ControllerTransition> transitions;
  std::vector<int> anyStateTransitions;  // indices, in file order
  int defaultState = 0;
  // Every bone any clip animates, and whether some clip moves its position.
  std::vector<std::string> bones;
  std::vector<bool> bonesWithPosition;

  int FindParameter(int hash) const;  // index or -1
  // By full name, or by short name when that is unique; -1 when none.
  int FindState(const std::string& name) const;
  int FindStateByHash(int hash) const;

  // For Assets<ControllerAsset>; throws ContentError naming the file, line and item.
  static std::unique_ptr<ControllerAsset> LoadAsset(const std::string& fullPath, const std::string& shownName);
  static std::unique_ptr<ControllerAsset> Load(const std::string& fullPath, const std::string& shownName,
                                               const ControllerLoadOptions& options);
  static std::unique_ptr<ControllerAsset> Parse(const JsonDoc& doc, const ControllerLoadOptions& options = {});
};

// A controller field: "animation/controllers/archer.json".
template <>
struct FieldTraits<ControllerAsset*> {
  static constexpr const char* kName = "controller";
  static void Load(ControllerAsset*& out, LoadContext& c);
  static void Remap(ControllerAsset*&, const RemapTable&) {}
};

}  // namespace volley
