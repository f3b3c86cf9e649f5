/*
 * Gives components their routines and their enabled state, and holds the registry through which
 * types, fields and methods are found by name. A component lists the routines it started; stopped
 * or finished ones stay listed until the next start clears them out. CallMethod goes from the
 * component to its registered type and calls through the method pointer found there.
 */
#include "platform/core/component.h"

#include <algorithm>
#include <memory>

#include "platform/core/component_type.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

namespace volley {

struct ComponentRoutines {
  std::vector<std::shared_ptr<RoutineState>> list;
};

// Only the enabled flag carries over: the copy has no object yet, no routines, and has not been
// created or started.
Component::Component(const Component& o) : Object(o), enabled_(o.enabled_) {}

Component::~Component() {
  StopAllRoutines();
  delete routines_;
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy() && Alive(); }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  // Set before the refresh, so that the scene sees the new value.
  enabled_ = e;
  Scene::RefreshComponent(this);
}

RoutineHandle Component::StartRoutine(Routine r) {
  auto s = r.Release();
  if (!s) return {};
  // A routine started on a dead or inactive owner never runs.
  if (!object_ || !object_->activeInHierarchy() || !Alive()) {
    RoutineScheduler::Stop(s);
    return {};
  }
  // The owner and the list entry are set before the first step runs, so a step that calls
  // StopAllRoutines also reaches its own routine.
  s->owner = this;
  if (!routines_) routines_ = new ComponentRoutines;
  auto& list = routines_->list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const std::shared_ptr<RoutineState>& x) { return x->stopped || x->finished; }),
             list.end());
  list.push_back(s);
  RoutineScheduler::Resume(s);
  return RoutineHandle(s);
}

void Component::StopRoutine(const RoutineHandle& h) {
  if (auto s = h.lock(); s && s->owner == this) RoutineScheduler::Stop(s);
}

void Component::StopAllRoutines() {
  if (!routines_) return;
  // Moved out first, so that if stopping one routine starts or stops others here, the list being
  // walked does not change.
  auto list = std::move(routines_->list);
  routines_->list.clear();
  for (auto& s : list) RoutineScheduler::Stop(s);
}

size_t Component::runningRoutines() const {
  size_t n = 0;
  if (!routines_) return n;
  for (auto& s : routines_->list)
    if (!s->stopped && !s->finished) n++;
  return n;
}

const std::string& Component::TypeName(const ComponentType& t) { return t.name; }

bool Component::CallMethod(const MethodName& method) {
  // type() is virtual, so the methods searched are those of the actual type.
  const ComponentMethod* m = type().FindMethod(method);
  if (!m) return false;
  (this->*m->call)();
  return true;
}

const ComponentMethod* ComponentType::FindMethod(const MethodName& m) const {
  // The first match wins if a name is listed twice.
  for (const ComponentMethod& x : methods)
    if (x.name.Is(m)) return &x;
  return nullptr;
}

const FieldInfo* ComponentType::FindField(const std::string& n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

ComponentRegistry& ComponentRegistry::Get() {
  // Built on first use, so code running before main can already register types.
  static ComponentRegistry r;
  return r;
}

ComponentType* ComponentRegistry::Add(const std::string& name) {
  // Adding a known name returns the existing entry. Entries are held by pointer, so their
  // addresses stay valid as the map grows.
  auto& slot = types_[name];
  if (!slot) {
    slot = std::make_unique<ComponentType>();
    slot->name = name;
  }
  return slot.get();
}

const ComponentType* ComponentRegistry::Find(const std::string& name) const {
  // Uses find, as indexing would add an empty entry for an unknown name.
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

}  // namespace volley
