// The registry of state behaviour types: the names controller files use,
// their designer fields, how each is made and copied.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/state_behaviour.h"
#include "platform/core/fields.h"

namespace volley {

struct StateBehaviourField {
  // The name a controller file uses for the field. load casts without checking, so the behaviour
  // passed to it must be of the type that lists this field.
  std::string name;
  std::function<void(StateBehaviour&, LoadContext&)> load;
};

class StateBehaviourType {
 public:
  std::string name;
  // Empty after StateBehaviourRegistry::Add alone; RegisterStateBehaviourType fills in make and
  // clone together.
  std::function<std::unique_ptr<StateBehaviour>()> make;
  // A copy of a behaviour of this type.
  std::unique_ptr<StateBehaviour> (*clone)(const StateBehaviour&) = nullptr;
  std::vector<StateBehaviourField> fields;
  const StateBehaviourField* FindField(const std::string& n) const;
};

class StateBehaviourRegistry {
 public:
  static StateBehaviourRegistry& Get();
  StateBehaviourType* Add(const std::string& name);
  const StateBehaviourType* Find(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  // Types are held by pointer and not removed here, so the addresses that Add and Find return stay
  // valid as more names arrive.
  std::map<std::string, std::unique_ptr<StateBehaviourType>> types_;
};

template <class T>
class StateBehaviourTypeBuilder {
 public:
  explicit StateBehaviourTypeBuilder(StateBehaviourType& t) : type_(t) {}
  template <class C, class M>
  StateBehaviourTypeBuilder& Field(const std::string& name, M C::*member) {
    // C may be T itself or a base of it, so a behaviour can also expose fields it inherits.
    static_assert(std::is_base_of_v<C, T>, "field of another class");
    // The member pointer is captured by value, so the loader still works after the short-lived
    // builder is gone. FieldTraits<M> picks the parsing from the member's own type.
    type_.fields.push_back(
        {name, [member](StateBehaviour& b, LoadContext& c) { FieldTraits<M>::Load(static_cast<T&>(b).*member, c); }});
    return *this;
  }

 private:
  StateBehaviourType& type_;
};

template <class T>
StateBehaviourType* RegisterStateBehaviourType(const char* name, void (*describe)(StateBehaviourTypeBuilder<T>&)) {
  StateBehaviourType* t = StateBehaviourRegistry::Get().Add(name);
  // A set make marks the type as already described. Without this test, a second registration under
  // the same name would append its fields twice.
  if (!t->make) {
    t->make = [] { return std::make_unique<T>(); };
    t->clone = [](const StateBehaviour& b) -> std::unique_ptr<StateBehaviour> {
      // Copies through T's copy constructor, so the configured field values carry over. T must
      // therefore be copyable, and make needs it to be default constructible.
      return std::make_unique<T>(static_cast<const T&>(b));
    };
    StateBehaviourTypeBuilder<T> b(*t);
    describe(b);
  }
  return t;
}

// In the .cpp; the block describes the designer fields through `t`.
#define VOLLEY_REGISTER_STATE_BEHAVIOUR(T)                                                             \
  static void VolleyDescribeBehaviour_##T(StateBehaviourTypeBuilder<T>& t);                            \
  const StateBehaviourType& T::StaticType() {                                                          \
    static StateBehaviourType* type = RegisterStateBehaviourType<T>(#T, &VolleyDescribeBehaviour_##T); \
    return *type;                                                                                      \
  }                                                                                                    \
  [[maybe_unused]] static const bool kVolleyBehaviourRegistered_##T = (T::StaticType(), true);         \
  static void VolleyDescribeBehaviour_##T([[maybe_unused]] StateBehaviourTypeBuilder<T>& t)

}  // namespace volley
