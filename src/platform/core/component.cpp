#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/scene.h"

namespace volley {

Component::Component(const Component& o) : Object(o), enabled_(o.enabled_) {}

Component::~Component() { StopAllRoutines(); }

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy() && Alive(); }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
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
  s->owner = this;
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::shared_ptr<RoutineState>& x) { return x->stopped || x->finished; }),
                  routines_.end());
  routines_.push_back(s);
  RoutineScheduler::Resume(s);
  return RoutineHandle(s);
}

void Component::StopRoutine(const RoutineHandle& h) {
  if (auto s = h.lock(); s && s->owner == this) RoutineScheduler::Stop(s);
}

void Component::StopAllRoutines() {
  auto list = std::move(routines_);
  routines_.clear();
  for (auto& s : list) RoutineScheduler::Stop(s);
}

size_t Component::runningRoutines() const {
  size_t n = 0;
  for (auto& s : routines_)
    if (!s->stopped && !s->finished) n++;
  return n;
}

bool Component::CallMethod(const MethodName& method) {
  const ComponentMethod* m = type().FindMethod(method);
  if (!m) return false;
  (this->*m->call)();
  return true;
}

const ComponentMethod* ComponentType::FindMethod(const MethodName& m) const {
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
  static ComponentRegistry r;
  return r;
}

ComponentType* ComponentRegistry::Add(const std::string& name) {
  auto& slot = types_[name];
  if (!slot) {
    slot = std::make_unique<ComponentType>();
    slot->name = name;
  }
  return slot.get();
}

const ComponentType* ComponentRegistry::Find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

}  // namespace volley
