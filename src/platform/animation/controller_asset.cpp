/*
 * Reads a controller's JSON into an asset whose states, transitions, parameters and bones refer to
 * each other by index instead of by name. Parser fills the asset section by section, and the order
 * matters: parameters come before the conditions that test them, states before the default state
 * and the transitions that name them. Nested sub-state machines are flattened into the one list of
 * states, leaving only a prefix in the full names. The bone table comes last, built from the clips
 * of all the states. The first entry that doesn't fit ends the load with an error pointing at its
 * place in the document.
 */
#include "platform/animation/controller_asset.h"

#include <cmath>
#include <map>

#include "platform/animation/animation_controller.h"
#include "platform/animation/state_behaviour_type.h"
#include "platform/core/content.h"
#include "platform/core/load_context.h"

namespace volley {

namespace {

// Refuses a member that isn't in the list, so a misspelt optional one is reported and not ignored.
// A new member of the format has to be added to its caller's list as well as read.
void OnlyKeys(const JsonDoc& doc, const Json& obj, const std::string& ptr, const std::string& item,
              std::initializer_list<const char*> keys) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    std::string list;
    for (const char* k : keys) {
      known = known || it.key() == k;
      list += std::string(list.empty() ? "" : ", ") + "\"" + k + "\"";
    }
    if (!known)
      JsonExpect(doc, JsonPointerChild(ptr, it.key()), item, "one of " + list + " (unknown key '" + it.key() + "')",
                 it.value());
  }
}

// The reference points into the document, so it is good only as long as doc is.
const std::string& NameOf(const JsonDoc& doc, const Json& obj, const std::string& ptr, const std::string& item) {
  const Json& n = RequireMember(doc, obj, ptr, "name");
  if (!n.is_string() || n.get_ref<const std::string&>().empty())
    JsonExpect(doc, JsonPointerChild(ptr, "name"), item, "a non-empty name", n);
  const std::string& s = n.get_ref<const std::string&>();
  // A top-level state "Air.Fall" would otherwise have the same full name as the state "Fall" in a
  // machine "Air".
  if (s.find('.') != std::string::npos)
    JsonExpect(doc, JsonPointerChild(ptr, "name"), item, "a name without dots (dots join sub-state machine names)", n);
  return s;
}

// Holds references only, so the document, the options and the asset must outlive it. Its methods
// append to the asset, and those that look up names see just what earlier calls have added.
struct Parser {
  const JsonDoc& doc;
  const ControllerLoadOptions& options;
  ControllerAsset& a;

  void Parameters(const Json& list) {
    if (!list.is_array()) JsonExpect(doc, "/parameters", "parameters", "a list of {\"name\", \"type\"}", list);
    for (size_t i = 0; i < list.size(); i++) {
      std::string p = JsonPointerChild("/parameters", i);
      const Json& j = list[i];
      std::string item = "parameter " + std::to_string(i);
      if (!j.is_object()) JsonExpect(doc, p, item, "an object {\"name\", \"type\"}", j);
      OnlyKeys(doc, j, p, item, {"name", "type", "default"});
      ControllerParameter par;
      par.name = NameOf(doc, j, p, item);
      item = "parameter '" + par.name + "'";
      par.hash = AnimationController::StringToHash(par.name);
      // Compared by hash, since FindParameter looks parameters up by hash alone. Two different
      // names with the same hash are therefore refused as well.
      for (auto& o : a.parameters)
        if (o.hash == par.hash) JsonExpect(doc, JsonPointerChild(p, "name"), item, "a name used once", j["name"]);
      const Json& t = RequireMember(doc, j, p, "type");
      static const std::map<std::string, ParameterType> kTypes = {{"bool", ParameterType::Bool},
                                                                  {"int", ParameterType::Int},
                                                                  {"float", ParameterType::Float},
                                                                  {"trigger", ParameterType::Trigger}};
      // A type that isn't a string is treated as an unknown name, so both get the same error.
      auto ti = t.is_string() ? kTypes.find(t.get<std::string>()) : kTypes.end();
      if (ti == kTypes.end())
        JsonExpect(doc, JsonPointerChild(p, "type"), item, "one of \"bool\", \"int\", \"float\", \"trigger\"", t);
      par.type = ti->second;
      // Defaults of each type are kept in one float: true becomes 1, and whole numbers are exact
      // up to 16777216 either side of zero.
      if (auto d = j.find("default"); d != j.end()) {
        std::string dp = JsonPointerChild(p, "default");
        switch (par.type) {
          case ParameterType::Bool:
            if (!d->is_boolean()) JsonExpect(doc, dp, item + " default", "true or false", *d);
            par.defaultValue = d->get<bool>() ? 1.0f : 0.0f;
            break;
          case ParameterType::Int:
            if (!d->is_number_integer()) JsonExpect(doc, dp, item + " default", "a whole number", *d);
            par.defaultValue = static_cast<float>(d->get<int>());
            break;
          case ParameterType::Float:
            if (!d->is_number()) JsonExpect(doc, dp, item + " default", "a number", *d);
            par.defaultValue = d->get<float>();
            break;
          case ParameterType::Trigger:
            JsonExpect(doc, dp, item, "no default (triggers start unset)", *d);
        }
      }
      a.parameters.push_back(par);
    }
  }

  // An entry is either a class name or an object whose "type" is the class name and whose other
  // members set fields of the new behaviour.
  void Behaviours(ControllerState& s, const Json& list, const std::string& ptr) {
    std::string item = "state '" + s.fullName + "' behaviours";
    if (!list.is_array()) JsonExpect(doc, ptr, item, "a list of behaviour class names", list);
    for (size_t i = 0; i < list.size(); i++) {
      std::string bp = JsonPointerChild(ptr, i);
      const Json& b = list[i];
      std::string typeName;
      if (b.is_string()) {
        typeName = b.get<std::string>();
      } else if (b.is_object() && b.contains("type") && b["type"].is_string()) {
        typeName = b["type"].get<std::string>();
      } else {
        JsonExpect(doc, bp, item, "a behaviour class name, or an object with \"type\"", b);
      }
      const StateBehaviourType* type = StateBehaviourRegistry::Get().Find(typeName);
      if (!type) {
        // Without requireBehaviours an unknown class is no error: its name is kept in
        // unresolvedBehaviours and the load goes on. Its fields go unchecked, as there is no type
        // to check them against. Such entries leave no gap in behaviours, so an index there can
        // differ from the one in the file.
        if (options.requireBehaviours) {
          std::string known;
          for (auto& n : StateBehaviourRegistry::Get().Names()) known += (known.empty() ? "" : ", ") + n;
          JsonExpect(doc, bp, item,
                     "a registered state behaviour class (known: " + (known.empty() ? "none" : known) + ")", b);
        }
        s.unresolvedBehaviours.push_back(typeName);
        continue;
      }
      // One instance per entry: a class listed twice gives two behaviours, each with its own
      // fields.
      std::unique_ptr<StateBehaviour> inst = type->make();
      if (b.is_object()) {
        // Each field's context is a child of this one, named by the field's key.
        LoadContext owner;
        owner.doc = &doc;
        owner.pointer = bp;
        owner.objectPath = s.fullName;
        owner.component = typeName;
        for (auto it = b.begin(); it != b.end(); ++it) {
          // Already used to choose the class, and not a field to load.
          if (it.key() == "type") continue;
          // Only fields named in the file are loaded; the others keep what the instance was made
          // with.
          const StateBehaviourField* f = type->FindField(it.key());
          if (!f)
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the loop is left
            JsonExpect(doc, JsonPointerChild(bp, it.key()), item + ", " + typeName,
                       "a field of the behaviour (unknown '" + it.key() + "')", it.value());
          LoadContext c = owner.Child(it.value(), it.key());
          f->load(*inst, c);
        }
      }
      s.behaviours.push_back(std::move(inst));
    }
  }

  // Appends to the one list shared by all levels. The prefix is empty at the top, or the names of
  // the enclosing machines with a dot after each.
  void States(const Json& list, const std::string& ptr, const std::string& prefix) {
    if (!list.is_array()) JsonExpect(doc, ptr, "states", "a list of states", list);
    for (size_t i = 0; i < list.size(); i++) {
      std::string p = JsonPointerChild(ptr, i);
      const Json& j = list[i];
      std::string item = "state " + std::to_string(i);
      if (!j.is_object()) JsonExpect(doc, p, item, "an object with \"name\"", j);
      OnlyKeys(doc, j, p, item, {"name", "clip", "speed", "behaviours"});
      ControllerState s;
      s.shortName = NameOf(doc, j, p, item);
      s.fullName = prefix + s.shortName;
      item = "state '" + s.fullName + "'";
      // Only full names must be unique. "Ground.Idle" and "Air.Idle" may stand side by side, but
      // then the short name "Idle" no longer finds either.
      for (auto& o : a.states)
        if (o.fullName == s.fullName)
          JsonExpect(doc, JsonPointerChild(p, "name"), item, "a state name used once", j["name"]);
      s.fullPathHash = AnimationController::StringToHash(s.fullName);
      s.shortNameHash = AnimationController::StringToHash(s.shortName);
      // A null clip counts as none, and a state without a clip is allowed.
      if (auto c = j.find("clip"); c != j.end() && !c->is_null()) {
        std::string cp = JsonPointerChild(p, "clip");
        if (!c->is_string())
          JsonExpect(doc, cp, item + " clip", "a clip file such as \"animation/clips/idle.json\"", *c);
        try {
          s.clip = Assets<AnimationClip>::Get(c->get<std::string>());
        } catch (const ContentError& e) {
          JsonExpect(doc, cp, item + " clip", std::string("a readable clip (") + e.what() + ")", *c);
        }
      }
      if (auto sp = j.find("speed"); sp != j.end()) {
        // Zero is allowed, negative speeds are not. The finite test catches numbers too large for
        // a float.
        if (!sp->is_number() || !(sp->get<float>() >= 0) || !std::isfinite(sp->get<float>()))
          JsonExpect(doc, JsonPointerChild(p, "speed"), item + " speed", "a number of at least 0", *sp);
        s.speed = sp->get<float>();
      }
      // The full name has to be set by now: Behaviours puts it in its errors and in each field's
      // load context.
      if (auto b = j.find("behaviours"); b != j.end()) Behaviours(s, *b, JsonPointerChild(p, "behaviours"));
      a.states.push_back(std::move(s));
    }
  }

  // Walks depth first, so a machine's own states come before those of the machines inside it. A
  // state "Run" in "Ground" inside "Move" ends up as "Move.Ground.Run".
  void SubMachines(const Json& list, const std::string& ptr, const std::string& prefix) {
    if (!list.is_array()) JsonExpect(doc, ptr, "sub-state machines", "a list of {\"name\", \"states\"}", list);
    for (size_t i = 0; i < list.size(); i++) {
      std::string p = JsonPointerChild(ptr, i);
      const Json& j = list[i];
      std::string item = "sub-state machine " + std::to_string(i);
      if (!j.is_object()) JsonExpect(doc, p, item, "an object {\"name\", \"states\"}", j);
      OnlyKeys(doc, j, p, item, {"name", "states", "subStateMachines"});
      std::string name = prefix + NameOf(doc, j, p, item) + ".";
      // Required even for a machine that only holds other machines; an empty list will do.
      States(RequireMember(doc, j, p, "states"), JsonPointerChild(p, "states"), name);
      if (auto s = j.find("subStateMachines"); s != j.end())
        SubMachines(*s, JsonPointerChild(p, "subStateMachines"), name);
    }
  }

  // FindState gives -1 both for an unknown name and for a short name that several states share.
  // The error therefore lists full names, which settle either case.
  int StateNamed(const Json& v, const std::string& ptr, const std::string& item) {
    if (v.is_string()) {
      int s = a.FindState(v.get<std::string>());
      if (s >= 0) return s;
    }
    std::string known;
    for (auto& s : a.states) known += (known.empty() ? "" : ", ") + s.fullName;
    JsonExpect(doc, ptr, item, "a state of this controller (" + known + ")", v);
  }

  // The member must be present: indexing a const object with a missing key is undefined, so
  // callers test for optional members first.
  float Number(const Json& j, const std::string& ptr, const std::string& key, const std::string& item, float min) {
    const Json& v = j[key];
    if (!v.is_number() || !(v.get<float>() >= min) || !std::isfinite(v.get<float>()))
      JsonExpect(doc, JsonPointerChild(ptr, key), item + " " + key, "a number of at least " + JsonShown(Json(min)), v);
    return v.get<float>();
  }

  // Parameters must have been read already. The parameter's type then decides which modes fit and
  // whether a value is needed.
  TransitionCondition Condition(const Json& j, const std::string& p, const std::string& item) {
    if (!j.is_object()) JsonExpect(doc, p, item, "an object {\"parameter\", \"mode\", \"value\"}", j);
    OnlyKeys(doc, j, p, item, {"parameter", "mode", "value"});
    TransitionCondition c;
    const Json& name = RequireMember(doc, j, p, "parameter");
    // -1 stands for a name that isn't a string as well as for one no parameter has.
    c.parameter = name.is_string() ? a.FindParameter(AnimationController::StringToHash(name.get<std::string>())) : -1;
    if (c.parameter < 0) {
      std::string known;
      for (auto& par : a.parameters) known += (known.empty() ? "" : ", ") + par.name;
      JsonExpect(doc, JsonPointerChild(p, "parameter"), item, "a parameter of this controller (" + known + ")", name);
    }
    const ControllerParameter& par = a.parameters[static_cast<size_t>(c.parameter)];
    static const std::map<std::string, ConditionMode> kModes = {
        {"true", ConditionMode::True},         {"false", ConditionMode::False},     {"equals", ConditionMode::Equals},
        {"notEqual", ConditionMode::NotEqual}, {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less}};
    // Worked out before the mode is read, because the errors for an unknown, a missing and an
    // unfitting mode all quote it.
    std::string allowed;
    switch (par.type) {
      case ParameterType::Bool:
        allowed = "\"true\" or \"false\"";
        break;
      case ParameterType::Trigger:
        allowed = "\"true\"";
        break;
      case ParameterType::Int:
        allowed = "\"equals\", \"notEqual\", \"greater\" or \"less\"";
        break;
      case ParameterType::Float:
        allowed = "\"greater\" or \"less\"";
        break;
    }
    // Bool and trigger conditions may leave the mode out and then test for true; int and float
    // ones must give it.
    std::string modeText = "true";
    if (auto m = j.find("mode"); m != j.end()) {
      if (!m->is_string() || !kModes.count(m->get<std::string>()))
        JsonExpect(doc, JsonPointerChild(p, "mode"), item, "a mode " + allowed, *m);
      modeText = m->get<std::string>();
    } else if (par.type == ParameterType::Int || par.type == ParameterType::Float) {
      JsonExpect(doc, p, item, "a \"mode\" (" + allowed + ") for " + par.name, j);
    }
    c.mode = kModes.at(modeText);
    // kModes knows the modes of all the types together, so a known mode can still be wrong for
    // this one: "equals" passes the lookup but is refused for a float.
    bool fits = false;
    switch (par.type) {
      case ParameterType::Bool:
        fits = c.mode == ConditionMode::True || c.mode == ConditionMode::False;
        break;
      case ParameterType::Trigger:
        fits = c.mode == ConditionMode::True;
        break;
      case ParameterType::Int:
        fits = c.mode != ConditionMode::True && c.mode != ConditionMode::False;
        break;
      case ParameterType::Float:
        fits = c.mode == ConditionMode::Greater || c.mode == ConditionMode::Less;
        break;
    }
    // Reading j["mode"] is fine here, as it can't be absent: the implied "true" fits bools and
    // triggers, and numeric parameters without a mode were refused above.
    if (!fits) JsonExpect(doc, JsonPointerChild(p, "mode"), item, "a mode for " + par.name + ": " + allowed, j["mode"]);
    bool numeric = par.type == ParameterType::Int || par.type == ParameterType::Float;
    auto v = j.find("value");
    if (numeric) {
      if (v == j.end()) JsonExpect(doc, p, item, "a \"value\" to compare " + par.name + " with", j);
      // For an int parameter even 2.0 is refused, since JSON with a decimal point is read as a
      // floating number.
      if (par.type == ParameterType::Int ? !v->is_number_integer() : !v->is_number())
        JsonExpect(doc, JsonPointerChild(p, "value"), item,
                   par.type == ParameterType::Int ? "a whole number" : "a number", *v);
      c.value = v->get<float>();
    } else if (v != j.end()) {
      JsonExpect(doc, JsonPointerChild(p, "value"), item, "no \"value\" for " + par.name, *v);
    }
    return c;
  }

  // States and parameters must be complete by now, as both ends and the conditions are turned into
  // indices here.
  void Transitions(const Json& list) {
    if (!list.is_array()) JsonExpect(doc, "/transitions", "transitions", "a list of transitions", list);
    for (size_t i = 0; i < list.size(); i++) {
      std::string p = JsonPointerChild("/transitions", i);
      const Json& j = list[i];
      std::string item = "transition " + std::to_string(i);
      if (!j.is_object()) JsonExpect(doc, p, item, "an object with \"from\" (or \"anyState\") and \"to\"", j);
      OnlyKeys(doc, j, p, item,
               {"from", "anyState", "to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"});
      ControllerTransition t;
      if (auto any = j.find("anyState"); any != j.end()) {
        if (!any->is_boolean()) JsonExpect(doc, JsonPointerChild(p, "anyState"), item, "true or false", *any);
        t.anyState = any->get<bool>();
      }
      // Equal means wrong: both true is a transition with two sources, both false one with none.
      // "anyState": false next to a "from" is accepted.
      if (t.anyState == j.contains("from"))
        JsonExpect(doc, p, item, "either \"from\" a state or \"anyState\": true", j);
      if (!t.anyState) t.from = StateNamed(j["from"], JsonPointerChild(p, "from"), item + " from");
      t.to = StateNamed(RequireMember(doc, j, p, "to"), JsonPointerChild(p, "to"), item + " to");
      if (auto c = j.find("canTransitionToSelf"); c != j.end()) {
        // Refused on a transition with "from", whatever its value.
        if (!c->is_boolean() || !t.anyState)
          JsonExpect(doc, JsonPointerChild(p, "canTransitionToSelf"), item, "true or false on an any-state transition",
                     *c);
        t.canTransitionToSelf = c->get<bool>();
      }
      if (auto c = j.find("conditions"); c != j.end()) {
        if (!c->is_array()) JsonExpect(doc, JsonPointerChild(p, "conditions"), item, "a list of conditions", *c);
        for (size_t k = 0; k < c->size(); k++)
          t.conditions.push_back(Condition((*c)[k], JsonPointerChild(JsonPointerChild(p, "conditions"), k),
                                           item + " condition " + std::to_string(k)));
      }
      // A flag is needed because 0 is a valid exit time and so can't stand for none. Null counts
      // as leaving it out.
      if (j.contains("exitTime") && !j["exitTime"].is_null()) {
        t.hasExitTime = true;
        t.exitTime = Number(j, p, "exitTime", item, 0);
      }
      if (j.contains("duration")) t.duration = Number(j, p, "duration", item, 0);
      if (j.contains("offset")) t.offset = Number(j, p, "offset", item, 0);
      // Either one is enough by itself. An empty "conditions" list counts as no conditions.
      if (t.conditions.empty() && !t.hasExitTime)
        JsonExpect(doc, p, item, "conditions or an \"exitTime\" (it would fire every frame)", j);
      // The position the transition takes at the push below; nothing may be added to a.transitions
      // in between. The lists hold indices, which stay good while the vector grows, and each list
      // keeps the file's order.
      int index = static_cast<int>(a.transitions.size());
      if (t.anyState)
        a.anyStateTransitions.push_back(index);
      else
        a.states[static_cast<size_t>(t.from)].transitions.push_back(index);
      a.transitions.push_back(std::move(t));
    }
  }

  // Gives the states a common numbering of bones, so that bone b means the same bone in each of
  // them. If one clip has curves for Hips and Spine and the next for Spine and Head, the table is
  // Hips, Spine, Head; the first state gets curves 0, 1, -1 and the second -1, 0, 1.
  void Bones() {
    for (auto& s : a.states) {
      if (!s.clip) continue;
      for (auto& c : s.clip->curves) {
        // Ends at the table's size when the bone is new, which is then also the index it is added
        // at.
        size_t b = 0;
        while (b < a.bones.size() && a.bones[b] != c.bone) b++;
        if (b == a.bones.size()) {
          a.bones.push_back(c.bone);
          a.bonesWithPosition.push_back(false);
        }
        // One clip with position keys is enough to mark the bone for the whole controller.
        if (!c.positionTimes.empty()) a.bonesWithPosition[b] = true;
      }
    }
    // A second pass, since the table has its final size only after all the clips have been seen.
    for (auto& s : a.states) {
      // States without a clip get a full row of -1 too, so curveOfBone can be indexed by any bone
      // of the table.
      s.curveOfBone.assign(a.bones.size(), -1);
      if (!s.clip) continue;
      for (size_t b = 0; b < a.bones.size(); b++) s.curveOfBone[b] = s.clip->FindCurve(a.bones[b]);
    }
  }
};

}  // namespace

// At most one can match in a parsed asset, as Parameters refuses a repeated hash.
int ControllerAsset::FindParameter(int hash) const {
  for (size_t i = 0; i < parameters.size(); i++)
    if (parameters[i].hash == hash) return static_cast<int>(i);
  return -1;
}

// Full names are tried over all states first, so a top-level "Idle" is found by that name even
// when "Air.Idle" exists.
int ControllerAsset::FindState(const std::string& n) const {
  for (size_t i = 0; i < states.size(); i++)
    if (states[i].fullName == n) return static_cast<int>(i);
  int found = -1;
  for (size_t i = 0; i < states.size(); i++)
    if (states[i].shortName == n) {
      if (found >= 0) return -1;  // ambiguous: the full name is needed
      found = static_cast<int>(i);
    }
  return found;
}

// The same two rounds as FindState, on hashes: -1 means either no match or a short name shared by
// several states.
int ControllerAsset::FindStateByHash(int hash) const {
  for (size_t i = 0; i < states.size(); i++)
    if (states[i].fullPathHash == hash) return static_cast<int>(i);
  int found = -1;
  for (size_t i = 0; i < states.size(); i++)
    if (states[i].shortNameHash == hash) {
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
  return found;
}

std::unique_ptr<ControllerAsset> ControllerAsset::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  return Load(fullPath, shownName, {});
}

std::unique_ptr<ControllerAsset> ControllerAsset::Load(const std::string& fullPath, const std::string& shownName,
                                                       const ControllerLoadOptions& options) {
  JsonDoc doc = LoadJsonFile(fullPath, shownName);
  auto a = Parse(doc, options);
  a->name = shownName;
  return a;
}

std::unique_ptr<ControllerAsset> ControllerAsset::Parse(const JsonDoc& doc, const ControllerLoadOptions& options) {
  auto a = std::make_unique<ControllerAsset>();
  a->name = doc.file;
  const Json& root = doc.root;
  if (!root.is_object()) JsonExpect(doc, "", "controller", "an object with \"states\"", root);
  OnlyKeys(doc, root, "", "controller", {"parameters", "defaultState", "states", "subStateMachines", "transitions"});
  Parser p{doc, options, *a};
  if (auto j = root.find("parameters"); j != root.end()) p.Parameters(*j);
  p.States(RequireMember(doc, root, "", "states"), "/states", "");
  if (auto j = root.find("subStateMachines"); j != root.end()) p.SubMachines(*j, "/subStateMachines", "");
  // Tested after the sub-state machines, which may hold all the states while the top-level list is
  // empty.
  if (a->states.empty()) JsonExpect(doc, "/states", "controller", "at least one state", root["states"]);
  if (auto j = root.find("defaultState"); j != root.end())
    a->defaultState = p.StateNamed(*j, "/defaultState", "default state");
  if (auto j = root.find("transitions"); j != root.end()) p.Transitions(*j);
  p.Bones();
  return a;
}

// Null is a valid value and clears the pointer. A controller that can't be loaded is reported at
// this field, with its own error inside the message.
void FieldTraits<ControllerAsset*>::Load(ControllerAsset*& out, LoadContext& c) {
  if (c.value->is_null()) {
    out = nullptr;
    return;
  }
  if (!c.value->is_string()) c.Fail("a controller file such as \"animation/controllers/archer.json\"");
  try {
    out = Assets<ControllerAsset>::Get(c.value->get<std::string>());
  } catch (const ContentError& e) {
    c.Fail(std::string("a readable controller (") + e.what() + ")");
  }
}

}  // namespace volley
