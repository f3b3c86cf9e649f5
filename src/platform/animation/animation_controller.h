// The animation controller component: runs a controller file's state
// machine on the skeleton under its object and writes the bones' local
// rotations (and positions where a clip moves them).
//
// Designer fields:
//   "controller": "animation/controllers/soldier.json"
//   "boneMap":    [ { "bone": "Hips", "node": "Pelvis" } ]  (optional; humanoid
//                 bones are found by their own names unless mapped here)
//
// Bones are nodes found by name below the object, not descending into
// objects that carry a controller of their own (a rider on its mount).
// Clip bones named like a humanoid bone follow the bone map.
//
// Each frame (AnimationServer::Animate): the current state advances by the
// frame time times its speed and fires the events it crosses; then the
// first transition whose conditions hold fires (any-state transitions
// before the current state's, each list in file order; none while a
// cross-fade runs); it consumes its triggers, calls OnStateExit of the old
// state's behaviours and OnStateEnter of the new one's, and starts the
// cross-fade; then the pose is written. Events of a state fading out do
// not fire. A disabled controller does nothing and leaves the bones alone.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/animation/controller_asset.h"
#include "platform/core/component.h"
#include "platform/core/field_traits.h"

namespace volley {

enum class HumanBone {
  Hips,
  Spine,
  Chest,
  Head,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  Count
};
const std::vector<std::pair<const char*, HumanBone>>& EnumNames(HumanBone*);
const char* HumanBoneName(HumanBone b);

struct BoneMapping {
  HumanBone bone = HumanBone::Hips;
  std::string node;  // the node's name
  static void Describe(RecordBuilder<BoneMapping>& b);
};

struct AnimationStateInfo {
  int fullPathHash = 0;
  int shortNameHash = 0;
  // Time in the state divided by the clip length; passes 1 after the first
  // play-through and keeps growing (also for clips that do not loop).
  float normalizedTime = 0;
  float length = 0;  // seconds of one play-through at the state's speed 1
  float speed = 1;
  bool loop = false;
  // True for the state's full name ("GetUp.GetUpFromBack") or short name.
  bool IsName(const std::string& name) const;
};

class AnimationController : public Component {
  VOLLEY_COMPONENT(AnimationController)

 public:
  ControllerAsset* controller = nullptr;
  std::vector<BoneMapping> boneMap;

  AnimationController() = default;
  AnimationController(const AnimationController& o);
  ~AnimationController() override;

  static int StringToHash(const std::string& name);

  // Changes the controller file at run time (objects built in code): the
  // skeleton is bound again and the state machine starts over.
  void SetController(ControllerAsset* asset);

  // Parameters by hash. Setting a parameter the controller lacks, or of
  // another type, logs a warning once per controller and name.
  void SetBool(int id, bool value);
  bool GetBool(int id) const;
  void SetInteger(int id, int value);
  int GetInteger(int id) const;
  void SetFloat(int id, float value);
  float GetFloat(int id) const;
  void SetTrigger(int id);
  void ResetTrigger(int id);
  void SetBool(const std::string& name, bool v) { SetBool(StringToHash(name), v); }
  void SetInteger(const std::string& name, int v) { SetInteger(StringToHash(name), v); }
  void SetTrigger(const std::string& name) { SetTrigger(StringToHash(name)); }

  AnimationStateInfo GetCurrentStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  // Switches at once, without a cross-fade: OnStateExit of the current
  // state's behaviours, then OnStateEnter of the new one's. The name is a
  // full or unique short name; an unknown name logs a warning and changes nothing.
  void Play(const std::string& stateName, int layer = 0, float normalizedTime = 0);

  // The humanoid bone, or null when the skeleton has none.
  Node* GetBone(HumanBone bone);

  // One step of the state machine and the pose write.
  void Advance(float dt);

  // Moments.
  void Create() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void Validate(FieldErrors& errors) const override;

  // Runtime, for the server and tests.
  struct Playback {
    int state = -1;
    float time = 0;                         // seconds in the state (scaled by speed)
    float prevTime = 0;                     // before the last advance
    bool fresh = true;                      // no advance yet: an event at the start time still fires
    std::vector<int> rotCursor, posCursor;  // per curve of the clip
  };
  struct Slot {
    Node* node = nullptr;
    bool writesPosition = false;
    Quaternion bindRotation;
    Vector3 bindPosition;
  };
  const std::vector<Slot>& slots() const { return rt_->slots; }

 private:
  friend class AnimationServer;
  struct Runtime {
    bool ready = false;
    bool registered = false;
    std::vector<float> values;  // per parameter
    std::vector<Slot> slots;    // per asset bone
    Node* human[static_cast<int>(HumanBone::Count)] = {};
    Playback current, previous;
    bool entered = false;            // the current state's enter calls were made
    unsigned long long changes = 0;  // state changes so far
    bool fading = false;
    float fadeElapsed = 0, fadeDuration = 0;
    std::vector<const MethodName*> pendingEvents;
    // Per state, the controller's own behaviour instances.
    std::vector<std::vector<std::unique_ptr<StateBehaviour>>> behaviours;
    mutable std::set<int> warned;
    // The pose sampled this frame, per slot, before it is written.
    std::vector<Quaternion> poseRotation;
    std::vector<Vector3> posePosition;
    // The server's pose batch this controller leads, and its group there.
    unsigned long long batch = 0;
    size_t group = 0;
  };

  // Advance without the pose write: true when the pose is to be written.
  bool Step(float dt);
  // The outermost controller on this object or above it: skeletons below
  // it may share nodes with this one, so their poses are written together.
  AnimationController* Outermost();
  // The server writes the poses of controllers stepped so far before a
  // behaviour or event runs, so it sees them as a frame without workers would.
  void WritePendingPoses();

  void EnsureReady();
  int ParameterIndex(int id, ParameterType type, const char* what) const;
  void StartState(Playback& p, int state, float normalizedTime);
  void AdvancePlayback(Playback& p, float dt, bool fireEvents);
  bool ConditionsHold(const ControllerTransition& t) const;
  bool ExitTimeReached(const ControllerTransition& t) const;
  void ChangeState(int to, float normalizedTime, float fade);
  void WritePose();
  void SamplePose();
  AnimationStateInfo InfoOf(const Playback& p) const;

  NoCopy<Runtime> rt_;
};

}  // namespace volley
