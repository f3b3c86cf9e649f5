/*
 * Holds the behaviour types in one process-wide table keyed by class name, which registration
 * fills through Add and lookups read through Find.
 */
#include "platform/animation/state_behaviour_type.h"

namespace volley {

const StateBehaviourField* StateBehaviourType::FindField(const std::string& n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

StateBehaviourRegistry& StateBehaviourRegistry::Get() {
  static StateBehaviourRegistry r;
  return r;
}

StateBehaviourType* StateBehaviourRegistry::Add(const std::string& name) {
  // A new key starts with a null slot, filled only once, so adding a name again returns the
  // existing type with its fields intact.
  auto& slot = types_[name];
  if (!slot) {
    slot = std::make_unique<StateBehaviourType>();
    slot->name = name;
  }
  return slot.get();
}

const StateBehaviourType* StateBehaviourRegistry::Find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> StateBehaviourRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

}  // namespace volley
