/*
 * Plays clips on a node tree by running a state machine over a ControllerAsset, keeping the
 * playback data in Runtime. EnsureReady binds bones to nodes and sets up parameters, slots and
 * behaviours; methods that need these call it first. Step advances time, collects crossed events,
 * picks at most one transition and calls behaviours and event methods, which may change the state
 * again or end the object, hence the serial and Alive checks. WritePose then samples the clips and
 * writes the nodes. AnimationServer calls the two separately so that poses are written in batches;
 * Advance does both in one go.
 */
#include "platform/animation/animation_controller.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "platform/animation/animation_server.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/fields.h"
#include "platform/core/library_time.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace volley {

VOLLEY_REGISTER(AnimationController) {
  t.Field("controller", &AnimationController::controller);
  t.Field("boneMap", &AnimationController::boneMap);
}

namespace {

// Must stay in the order of the enum, because HumanBoneName uses a bone's value as the index here.
const std::vector<std::pair<const char*, HumanBone>> kBoneNames = {
    {"Hips", HumanBone::Hips},
    {"Spine", HumanBone::Spine},
    {"Chest", HumanBone::Chest},
    {"Head", HumanBone::Head},
    {"LeftUpperLeg", HumanBone::LeftUpperLeg},
    {"LeftLowerLeg", HumanBone::LeftLowerLeg},
    {"LeftFoot", HumanBone::LeftFoot},
    {"RightUpperLeg", HumanBone::RightUpperLeg},
    {"RightLowerLeg", HumanBone::RightLowerLeg},
    {"RightFoot", HumanBone::RightFoot},
    {"LeftUpperArm", HumanBone::LeftUpperArm},
    {"LeftLowerArm", HumanBone::LeftLowerArm},
    {"LeftHand", HumanBone::LeftHand},
    {"RightUpperArm", HumanBone::RightUpperArm},
    {"RightLowerArm", HumanBone::RightLowerArm},
    {"RightHand", HumanBone::RightHand},
};

// The match is exact, including case; -1 means the name is not a humanoid bone and so never goes
// through the bone map.
int HumanBoneOf(std::string_view name) {
  for (auto& [n, b] : kBoneNames)
    if (name == n) return static_cast<int>(b);
  return -1;
}

// The node name a bone is found by: a humanoid bone goes by the bone map
// when the map has it.
std::string_view NodeNameOf(const std::vector<BoneMapping>& map, std::string_view bone) {
  // The first mapping of a bone wins. The result views either the map's string or the caller's, so
  // both must outlive it.
  int hb = HumanBoneOf(bone);
  if (hb >= 0)
    for (auto& m : map)
      if (static_cast<int>(m.bone) == hb) return m.node;
  return bone;
}

// Nodes by name below an object, depth first, not entering another
// controller's skeleton; the first match wins. The names are gathered first
// and found in one walk, since a search per bone made loading a skeleton
// cost bones x nodes. The names viewed must outlive the lookup.
class NodesBelow {
 public:
  // A name wanted twice is stored once, so left_ counts distinct names and can reach zero.
  void Want(std::string_view name) { found_.emplace(name, nullptr); }
  void Walk(const Node* from) {
    left_ = found_.size();
    if (left_) Visit(from);
  }
  // Null both for a name that was never wanted and for one with no node.
  Node* Find(std::string_view name) const {
    auto it = found_.find(name);
    return it == found_.end() ? nullptr : it->second;
  }

 private:
  // True once every name is found.
  bool Visit(const Node* from) {
    for (Node* c : from->children()) {
      // Skips the child itself as well as what lies below it: the root of a nested skeleton is not
      // matched either.
      if (c->object()->GetComponent<AnimationController>()) continue;
      // The null check keeps the first match; without it a second node of the same name would
      // replace it and lower left_ twice.
      if (auto it = found_.find(c->name()); it != found_.end() && !it->second) {
        it->second = c;
        if (--left_ == 0) return true;
      }
      if (Visit(c)) return true;
    }
    return false;
  }

  std::unordered_map<std::string_view, Node*> found_;
  size_t left_ = 0;
};

// A state without a clip counts as one second long, so normalized times can still be divided out
// and then equal the seconds in the state.
float ClipLength(const ControllerState& s) { return s.clip ? s.clip->length : 1.0f; }

// Maps the ever-growing state time into the clip. With a length of 2, time 5 samples a looping
// clip at 1 and holds any other clip at its end, 2. A looping time of -0.5 gives fmod -0.5 and so
// 1.5.
float SampleTime(const ControllerState& s, float time) {
  if (!s.clip) return 0;
  float len = s.clip->length;
  if (s.clip->loop) {
    float t = std::fmod(time, len);
    return t < 0 ? t + len : t;
  }
  return time < len ? time : len;
}

// Bounds the work of one advance when a very long step crosses a short looping clip many times.
constexpr int kMaxLoopsPerAdvance = 1000;

}  // namespace

// The pointer only selects the overload for this enum; it is not read.
const std::vector<std::pair<const char*, HumanBone>>& EnumNames(HumanBone*) { return kBoneNames; }

// Values outside the table, Count among them, give "?".
const char* HumanBoneName(HumanBone b) {
  int i = static_cast<int>(b);
  return i >= 0 && i < static_cast<int>(kBoneNames.size()) ? kBoneNames[static_cast<size_t>(i)].first : "?";
}

void BoneMapping::Describe(RecordBuilder<BoneMapping>& b) {
  b.Field("bone", &BoneMapping::bone);
  b.Field("node", &BoneMapping::node);
}

// Compares hashes, not text, and accepts either form of the name.
bool AnimationStateInfo::IsName(const std::string& name) const {
  int h = AnimationController::StringToHash(name);
  return h == fullPathHash || h == shortNameHash;
}

// 32-bit FNV-1a over the bytes of the name. Multiplication wraps on the unsigned type; the result
// may be negative as an int. Parameter ids passed to the setters must come from this same
// function.
int AnimationController::StringToHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : name) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

// Copies the designer fields only. The copy starts with an empty Runtime, so it binds its own
// nodes and registers itself instead of sharing the source's.
AnimationController::AnimationController(const AnimationController& o)
    : Component(o), controller(o.controller), boneMap(o.boneMap) {}

// The server holds raw pointers, so they must be taken out before the object goes.
AnimationController::~AnimationController() {
  if (rt_->registered)
    if (auto* s = AnimationServer::Get()) s->Remove(this);
}

void AnimationController::Create() { EnsureReady(); }

void AnimationController::SetController(ControllerAsset* asset) {
  controller = asset;
  // The server's list still holds this controller, so the flag must survive the reset. If it were
  // lost, OnEnabled could add the controller twice and the destructor would skip the removal.
  bool registered = rt_->registered;
  *rt_ = Runtime{};
  rt_->registered = registered;
  EnsureReady();
}

// The registered flag keeps the controller in the server's list at most once. With no server it
// stays unset, and a later enable tries again.
void AnimationController::OnEnabled() {
  EnsureReady();
  if (!rt_->registered)
    if (auto* s = AnimationServer::Get()) {
      s->Add(this);
      rt_->registered = true;
    }
}

// Only the registration ends. State, time and parameters stay, so enabling again resumes where
// playback stopped.
void AnimationController::OnDisabled() {
  if (rt_->registered) {
    if (auto* s = AnimationServer::Get()) s->Remove(this);
    rt_->registered = false;
  }
}

// Reports every bone map entry without a node, but only the first missing bone of the controller,
// naming a clip that animates it as a hint.
void AnimationController::Validate(FieldErrors& errors) const {
  NodesBelow nodes;
  for (auto& m : boneMap) nodes.Want(m.node);
  if (controller)
    for (auto& b : controller->bones) nodes.Want(NodeNameOf(boneMap, b));
  nodes.Walk(node());
  for (auto& m : boneMap)
    if (!nodes.Find(m.node))
      errors.Fail("boneMap", "a node named '" + m.node + "' below the object for the bone " + HumanBoneName(m.bone));
  if (!controller) return;
  for (size_t b = 0; b < controller->bones.size(); b++) {
    if (nodes.Find(NodeNameOf(boneMap, controller->bones[b]))) continue;
    std::string clip;
    for (auto& s : controller->states)
      if (s.curveOfBone[b] >= 0) {
        clip = s.clip->name;
        break;
      }
    errors.Fail("controller", "a node named '" + controller->bones[b] + "' below the object (clip '" + clip + "' of '" +
                                  controller->name + "' animates it)");
    return;
  }
}

// Runs once until SetController resets the Runtime. Names are gathered before the single walk, and
// the finds afterwards must ask for the same mapped names.
void AnimationController::EnsureReady() {
  Runtime& r = *rt_;
  if (r.ready) return;
  r.ready = true;
  NodesBelow nodes;
  for (auto& [n, b] : kBoneNames) nodes.Want(NodeNameOf(boneMap, n));
  if (controller)
    for (auto& b : controller->bones) nodes.Want(NodeNameOf(boneMap, b));
  nodes.Walk(node());
  for (auto& [n, b] : kBoneNames) r.human[static_cast<int>(b)] = nodes.Find(NodeNameOf(boneMap, n));
  if (!controller) return;
  const ControllerAsset& a = *controller;
  r.values.resize(a.parameters.size());
  for (size_t i = 0; i < a.parameters.size(); i++) r.values[i] = a.parameters[i].defaultValue;
  r.slots.resize(a.bones.size());
  // Slot b stands for asset bone b, the index that curveOfBone uses too; a bone without a node
  // keeps its slot, so the numbering holds.
  for (size_t b = 0; b < a.bones.size(); b++) {
    Slot& s = r.slots[b];
    s.node = nodes.Find(NodeNameOf(boneMap, a.bones[b]));
    s.writesPosition = a.bonesWithPosition[b];
    if (s.node) {
      // The pose the nodes have at binding is what a bone falls back to when a state has no curve
      // for it, so it has to be read before the first pose is written.
      s.bindRotation = s.node->localRotation();
      s.bindPosition = s.node->localPosition();
    } else {
      Log::Warning("animation: '" + name() + "' has no bone '" + a.bones[b] + "' that '" + a.name + "' animates");
    }
  }
  r.behaviours.resize(a.states.size());
  for (size_t i = 0; i < a.states.size(); i++)
    for (auto& b : a.states[i].behaviours) r.behaviours[i].push_back(b->type().clone(*b));
  // Only sets the state up. Its OnStateEnter calls wait for the first Step, as entered is still
  // false.
  StartState(r.current, a.defaultState, 0);
}

// Resolves a hash to an index into values, or -1 when the parameter is missing or of another type;
// callers then do nothing or return a default. The const_cast lets the getters bind on first use.
int AnimationController::ParameterIndex(int id, ParameterType type, const char* what) const {
  const_cast<AnimationController*>(this)->EnsureReady();
  int i = controller ? controller->FindParameter(id) : -1;
  // GetBool may also read a trigger, while SetBool on a trigger is refused.
  bool fits = i >= 0 && (controller->parameters[static_cast<size_t>(i)].type == type ||
                         (type == ParameterType::Bool &&
                          controller->parameters[static_cast<size_t>(i)].type == ParameterType::Trigger &&
                          std::string(what) == "GetBool"));
  if (!fits) {
    // Warnings are kept by id alone, so a second kind of misuse of the same parameter stays
    // silent.
    if (rt_->warned.insert(id).second)
      Log::Warning(std::string("animation: ") + what + " on '" + name() +
                   "': " + (i < 0 ? "no such parameter" : "the parameter has another type") + " (hash " +
                   std::to_string(id) + ")");
    return -1;
  }
  return i;
}

void AnimationController::SetBool(int id, bool value) {
  int i = ParameterIndex(id, ParameterType::Bool, "SetBool");
  if (i >= 0) rt_->values[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}
bool AnimationController::GetBool(int id) const {
  int i = ParameterIndex(id, ParameterType::Bool, "GetBool");
  return i >= 0 && rt_->values[static_cast<size_t>(i)] != 0;
}
// All parameter types share one float array; integers up to 16777216 in size are held exactly.
void AnimationController::SetInteger(int id, int value) {
  int i = ParameterIndex(id, ParameterType::Int, "SetInteger");
  if (i >= 0) rt_->values[static_cast<size_t>(i)] = static_cast<float>(value);
}
int AnimationController::GetInteger(int id) const {
  int i = ParameterIndex(id, ParameterType::Int, "GetInteger");
  return i >= 0 ? static_cast<int>(rt_->values[static_cast<size_t>(i)]) : 0;
}
void AnimationController::SetFloat(int id, float value) {
  int i = ParameterIndex(id, ParameterType::Float, "SetFloat");
  if (i >= 0) rt_->values[static_cast<size_t>(i)] = value;
}
float AnimationController::GetFloat(int id) const {
  int i = ParameterIndex(id, ParameterType::Float, "GetFloat");
  return i >= 0 ? rt_->values[static_cast<size_t>(i)] : 0.0f;
}
// Stays set over frames until a transition that has it as a condition fires, or until
// ResetTrigger.
void AnimationController::SetTrigger(int id) {
  int i = ParameterIndex(id, ParameterType::Trigger, "SetTrigger");
  if (i >= 0) rt_->values[static_cast<size_t>(i)] = 1;
}
void AnimationController::ResetTrigger(int id) {
  int i = ParameterIndex(id, ParameterType::Trigger, "ResetTrigger");
  if (i >= 0) rt_->values[static_cast<size_t>(i)] = 0;
}

AnimationStateInfo AnimationController::InfoOf(const Playback& p) const {
  AnimationStateInfo info;
  // Without a controller or a started state the default info is returned, with zero hashes and
  // length.
  if (!controller || p.state < 0) return info;
  const ControllerState& s = controller->states[static_cast<size_t>(p.state)];
  info.fullPathHash = s.fullPathHash;
  info.shortNameHash = s.shortNameHash;
  info.length = ClipLength(s);
  info.normalizedTime = p.time / info.length;
  info.speed = s.speed;
  info.loop = s.clip && s.clip->loop;
  return info;
}

// There is only layer 0; others give the default info. During a cross-fade this is the incoming
// state, since ChangeState makes it current at once.
AnimationStateInfo AnimationController::GetCurrentStateInfo(int layer) const {
  const_cast<AnimationController*>(this)->EnsureReady();
  if (layer != 0) return {};
  return InfoOf(rt_->current);
}

bool AnimationController::IsInTransition(int layer) const { return layer == 0 && rt_->fading; }

Node* AnimationController::GetBone(HumanBone bone) {
  EnsureReady();
  int i = static_cast<int>(bone);
  return i >= 0 && i < static_cast<int>(HumanBone::Count) ? rt_->human[i] : nullptr;
}

void AnimationController::StartState(Playback& p, int state, float normalizedTime) {
  const ControllerState& s = controller->states[static_cast<size_t>(state)];
  p.state = state;
  // Setting both times alike keeps ExitTimeReached from seeing a loop boundary crossed by the jump
  // itself.
  p.time = p.prevTime = normalizedTime * ClipLength(s);
  p.fresh = true;
  size_t curves = s.clip ? s.clip->curves.size() : 0;
  // One cursor per curve of the new clip. SamplePose indexes them by curve, so they must be
  // resized whenever the state changes.
  p.rotCursor.assign(curves, 0);
  p.posCursor.assign(curves, 0);
}

void AnimationController::AdvancePlayback(Playback& p, float dt, bool collectEvents) {
  const ControllerState& s = controller->states[static_cast<size_t>(p.state)];
  float t0 = p.time, t1 = p.time + dt * s.speed;
  bool fresh = p.fresh;
  p.prevTime = t0;
  p.time = t1;
  p.fresh = false;
  if (!collectEvents || !s.clip || s.clip->events.empty()) return;
  const AnimationClip& c = *s.clip;
  // The window excludes its start and includes its end, so an event on the border of two frames
  // fires once. A fresh playback includes the start too, or an event at time 0 would be lost.
  auto inWindow = [&](float t) { return (t > t0 || (fresh && t == t0)) && t <= t1; };
  if (!c.loop) {
    for (auto& e : c.events)
      if (inWindow(e.time)) rt_->pendingEvents.push_back(&e.function);
    return;
  }
  float len = c.length;
  // Event times are shifted by whole loops. With length 1, an event at 0.2 and a step from 0.9 to
  // 1.3, k runs from 0 to 1; 0.2 is outside the window, 1.2 inside, so it fires once.
  long first = static_cast<long>(std::floor(t0 / len)), last = static_cast<long>(std::floor(t1 / len));
  // Beyond the limit the oldest loops are dropped and their events do not fire.
  if (last - first > kMaxLoopsPerAdvance) first = last - kMaxLoopsPerAdvance;
  for (long k = first; k <= last; k++)
    for (auto& e : c.events)
      if (inWindow(e.time + static_cast<float>(k) * len)) rt_->pendingEvents.push_back(&e.function);
}

// All conditions must hold; an empty list holds, which leaves the decision to the exit time.
bool AnimationController::ConditionsHold(const ControllerTransition& t) const {
  for (auto& c : t.conditions) {
    float v = rt_->values[static_cast<size_t>(c.parameter)];
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::True:
        ok = v != 0;
        break;
      case ConditionMode::False:
        ok = v == 0;
        break;
      case ConditionMode::Equals:
        // Both sides are cut to whole numbers, as the values are stored as floats.
        ok = static_cast<int>(v) == static_cast<int>(c.value);
        break;
      case ConditionMode::NotEqual:
        ok = static_cast<int>(v) != static_cast<int>(c.value);
        break;
      case ConditionMode::Greater:
        ok = v > c.value;
        break;
      case ConditionMode::Less:
        ok = v < c.value;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

// In a looping state with exit time 0.75, moving from 0.7 to 1.1 leaves a fraction of only 0.1,
// but the crossed loop boundary still counts as reached. Other cases compare the unwrapped time,
// so an exit time of 2 waits for two plays.
bool AnimationController::ExitTimeReached(const ControllerTransition& t) const {
  if (!t.hasExitTime) return true;
  const Playback& p = rt_->current;
  const ControllerState& s = controller->states[static_cast<size_t>(p.state)];
  float len = ClipLength(s);
  float n = p.time / len, prev = p.prevTime / len;
  // A looping state below 1 offers the exit once in every loop.
  if (s.clip && s.clip->loop && t.exitTime < 1)
    return n - std::floor(n) >= t.exitTime || std::floor(n) > std::floor(prev);
  return n >= t.exitTime;
}

void AnimationController::ChangeState(int to, float normalizedTime, float fade) {
  Runtime& r = *rt_;
  int from = r.current.state;
  // Taken before the swap and StartState overwrite current, because OnStateExit is given the old
  // state's info.
  AnimationStateInfo old = InfoOf(r.current);
  bool wasEntered = r.entered;
  if (fade > 0) {
    // The outgoing playback keeps its time and cursors in previous, so it goes on moving while it
    // fades. An instant change drops it and ends any running fade.
    std::swap(r.previous, r.current);
    r.fading = true;
    r.fadeElapsed = 0;
    r.fadeDuration = fade;
  } else {
    r.fading = false;
  }
  StartState(r.current, to, normalizedTime);
  r.entered = true;
  // A behaviour that changes the state raises changes above this serial. The outer call then
  // returns, so no enter calls are made for a state already left.
  unsigned long long serial = ++r.changes;
  // Poses are flushed only when a behaviour is about to run, as each flush splits the server's
  // batch.
  if ((wasEntered && from >= 0 && !r.behaviours[static_cast<size_t>(from)].empty()) ||
      !r.behaviours[static_cast<size_t>(to)].empty())
    WritePendingPoses();
  // A behaviour may itself change the state; the later change wins.
  if (wasEntered && from >= 0)
    for (auto& b : r.behaviours[static_cast<size_t>(from)]) {
      b->OnStateExit(*this, old, 0);
      if (r.changes != serial || !Alive()) return;
    }
  AnimationStateInfo now = InfoOf(r.current);
  for (auto& b : r.behaviours[static_cast<size_t>(to)]) {
    b->OnStateEnter(*this, now, 0);
    if (r.changes != serial || !Alive()) return;
  }
}

// Playing the current state restarts it, with its exit and enter calls. A layer other than 0 is
// treated like an unknown state.
void AnimationController::Play(const std::string& stateName, int layer, float normalizedTime) {
  EnsureReady();
  if (!controller) return;
  int s = layer == 0 ? controller->FindState(stateName) : -1;
  if (s < 0) {
    Log::Warning("animation: Play on '" + name() + "': no state '" + stateName + "' on layer " + std::to_string(layer) +
                 " of '" + controller->name + "'");
    return;
  }
  ChangeState(s, normalizedTime, 0);
}

void AnimationController::WritePendingPoses() {
  if (auto* s = AnimationServer::Get()) s->WritePending();
}

// Walks to the root without stopping, so the topmost controller found replaces nearer ones.
AnimationController* AnimationController::Outermost() {
  AnimationController* top = this;
  for (Node* n = node()->parent(); n; n = n->parent())
    if (auto* c = n->object()->GetComponent<AnimationController>()) top = c;
  return top;
}

void AnimationController::Advance(float dt) {
  if (Step(dt)) WritePose();
}

bool AnimationController::Step(float dt) {
  EnsureReady();
  if (!controller) return false;
  Runtime& r = *rt_;
  if (!r.entered) {
    // Set before the calls so that a Play from inside OnStateEnter finds the state entered and
    // makes its exit calls.
    r.entered = true;
    unsigned long long serial = r.changes;
    AnimationStateInfo now = InfoOf(r.current);
    auto& enter = r.behaviours[static_cast<size_t>(r.current.state)];
    if (!enter.empty()) WritePendingPoses();
    for (auto& b : enter) {
      b->OnStateEnter(*this, now, 0);
      if (r.changes != serial || !Alive()) break;
    }
    if (!Alive()) return false;
  }
  // Cleared before advancing, so only events crossed in this step are sent.
  rt_->pendingEvents.clear();
  if (r.fading) {
    AdvancePlayback(r.previous, dt, false);
    r.fadeElapsed += dt;
    // A fade that ends here no longer blocks the transitions below, so the next one can fire in
    // the same step.
    if (r.fadeElapsed >= r.fadeDuration) r.fading = false;
  }
  AdvancePlayback(r.current, dt, true);

  if (!r.fading) {
    const ControllerAsset& a = *controller;
    const ControllerTransition* fired = nullptr;
    // The first transition that qualifies wins, and any-state ones come first, so list order is
    // priority.
    for (int i : a.anyStateTransitions) {
      const ControllerTransition& t = a.transitions[static_cast<size_t>(i)];
      // Without this an any-state transition whose condition stays true would restart its own
      // target again and again.
      if (t.to == r.current.state && !t.canTransitionToSelf) continue;
      if (ConditionsHold(t) && ExitTimeReached(t)) {
        fired = &t;
        break;
      }
    }
    if (!fired)
      for (int i : a.states[static_cast<size_t>(r.current.state)].transitions) {
        const ControllerTransition& t = a.transitions[static_cast<size_t>(i)];
        if (ConditionsHold(t) && ExitTimeReached(t)) {
          fired = &t;
          break;
        }
      }
    if (fired) {
      // Triggers are consumed before ChangeState, so behaviours see them cleared and may set them
      // anew. Only those among the fired transition's conditions are reset.
      for (auto& c : fired->conditions)
        if (a.parameters[static_cast<size_t>(c.parameter)].type == ParameterType::Trigger)
          r.values[static_cast<size_t>(c.parameter)] = 0;
      ChangeState(fired->to, fired->offset, fired->duration);
      if (!Alive()) return false;
    }
  }

  // Events gathered from the old state are still sent after a transition, by which time the new
  // state is current.
  if (!rt_->pendingEvents.empty()) {
    WritePendingPoses();
    std::vector<const MethodName*> events;
    // Moved to a local list, as an event method may call SetController, which empties the
    // Runtime's own.
    events.swap(rt_->pendingEvents);
    for (const MethodName* e : events) {
      bool received = false;
      // CallMethod stands on the left of the || so that every component gets the event, even after
      // one has received it.
      for (Component* comp : object()->GetComponents<Component>()) received = comp->CallMethod(*e) || received;
      if (!received && r.warned.insert(StringToHash("event " + e->text())).second)
        Log::Warning("animation: no component of '" + name() + "' has a method '" + e->text() + "' for an event");
      if (!Alive()) return false;
    }
  }
  // An event or behaviour may have disabled the controller, and then its bones must be left alone.
  return isActiveAndEnabled();
}

// Needs a controller and a started state, which a true result from Step implies. The server may
// run it on worker threads, one group of related skeletons per thread at a time.
void AnimationController::WritePose() {
  SamplePose();
  Runtime& r = *rt_;
  for (size_t b = 0; b < r.slots.size(); b++) {
    const Slot& s = r.slots[b];
    if (!s.node) continue;
    // Where no clip moves the bone, its position is left untouched for other code to set.
    if (s.writesPosition)
      s.node->SetLocalPositionAndRotation(r.posePosition[b], r.poseRotation[b]);
    else
      s.node->SetLocalRotation(r.poseRotation[b]);
  }
}

// The clips' keys at this frame's times, cross-faded, into the pose
// buffers; touches no node.
void AnimationController::SamplePose() {
  VOLLEY_LIBRARY_SCOPE(Sampling);
  Runtime& r = *rt_;
  const ControllerAsset& a = *controller;
  const ControllerState& cs = a.states[static_cast<size_t>(r.current.state)];
  const AnimationClip* cc = cs.clip;
  float ct = SampleTime(cs, r.current.time);
  const ControllerState* ps = r.fading ? &a.states[static_cast<size_t>(r.previous.state)] : nullptr;
  const AnimationClip* pc = ps ? ps->clip : nullptr;
  float pt = ps ? SampleTime(*ps, r.previous.time) : 0;
  // The share of the incoming state: 0.1 s into a 0.4 s fade gives 0.25. Right after a change it
  // is 0, so the first frame still shows the old pose. Step ends the fade once the duration is
  // reached, so the unclamped blends below stay under 1.
  float w = r.fading && r.fadeDuration > 0 ? r.fadeElapsed / r.fadeDuration : 1;
  r.poseRotation.resize(r.slots.size());
  r.posePosition.resize(r.slots.size());

  for (size_t b = 0; b < r.slots.size(); b++) {
    const Slot& s = r.slots[b];
    if (!s.node) continue;
    // Starts from the bind pose, so a bone or channel the clip does not animate returns to it
    // instead of keeping the last state's value.
    Quaternion q = s.bindRotation;
    Vector3 p = s.bindPosition;
    int ci = cs.curveOfBone[b];
    if (ci >= 0) {
      const BoneCurve& c = cc->curves[static_cast<size_t>(ci)];
      if (!c.rotationTimes.empty())
        q = AnimationClip::SampleRotation(c, ct, r.current.rotCursor[static_cast<size_t>(ci)]);
      if (s.writesPosition && !c.positionTimes.empty())
        p = AnimationClip::SamplePosition(c, ct, r.current.posCursor[static_cast<size_t>(ci)]);
    }
    // The outgoing state is sampled by the same rules; a bone only it animates blends towards the
    // bind pose.
    if (ps) {
      Quaternion pq = s.bindRotation;
      Vector3 pp = s.bindPosition;
      int pi = ps->curveOfBone[b];
      if (pi >= 0) {
        const BoneCurve& c = pc->curves[static_cast<size_t>(pi)];
        if (!c.rotationTimes.empty())
          pq = AnimationClip::SampleRotation(c, pt, r.previous.rotCursor[static_cast<size_t>(pi)]);
        if (s.writesPosition && !c.positionTimes.empty())
          pp = AnimationClip::SamplePosition(c, pt, r.previous.posCursor[static_cast<size_t>(pi)]);
      }
      q = Quaternion::SlerpUnclamped(pq, q, w);
      p = Vector3::LerpUnclamped(pp, p, w);
    }
    r.poseRotation[b] = q;
    r.posePosition[b] = p;
  }
}

}  // namespace volley
