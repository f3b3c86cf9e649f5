// Hooks attached to controller states by class name. Each controller gets
// its own instance per state (copied from the one the controller file
// configured), and the controller calls OnStateExit of the state it
// leaves, then OnStateEnter of the state it enters.
//
//   class FireAnimation : public StateBehaviour {
//     VOLLEY_STATE_BEHAVIOUR(FireAnimation)
//    public:
//     void OnStateExit(AnimationController& c, const AnimationStateInfo& s, int layer) override;
//   };
//   VOLLEY_REGISTER_STATE_BEHAVIOUR(FireAnimation) { t.Field("Range", &FireAnimation::Range); }
//
// In a controller file a behaviour is its class name, or an object with
// "type" and its fields: { "type": "AttackRandom", "Range": 2 }.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace volley {

class AnimationController;
struct AnimationStateInfo;
class StateBehaviourType;

class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void OnStateEnter(AnimationController& /*controller*/, const AnimationStateInfo& /*state*/, int /*layer*/) {}
  virtual void OnStateExit(AnimationController& /*controller*/, const AnimationStateInfo& /*state*/, int /*layer*/) {}

  virtual const StateBehaviourType& type() const = 0;
  virtual std::unique_ptr<StateBehaviour> Clone() const = 0;
};

struct StateBehaviourField {
  std::string name;
  std::function<void(StateBehaviour&, LoadContext&)> load;
};

class StateBehaviourType {
 public:
  std::string name;
  std::function<std::unique_ptr<StateBehaviour>()> make;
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
  std::map<std::string, std::unique_ptr<StateBehaviourType>> types_;
};

template <class T>
class StateBehaviourTypeBuilder {
 public:
  explicit StateBehaviourTypeBuilder(StateBehaviourType& t) : type_(t) {}
  template <class C, class M>
  StateBehaviourTypeBuilder& Field(const std::string& name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "field of another class");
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
  if (!t->make) {
    t->make = [] { return std::make_unique<T>(); };
    StateBehaviourTypeBuilder<T> b(*t);
    describe(b);
  }
  return t;
}

// Put first in the class body.
#define VOLLEY_STATE_BEHAVIOUR(T)                                                               \
 public:                                                                                        \
  static const StateBehaviourType& StaticType();                                                \
  const StateBehaviourType& type() const override { return StaticType(); }                      \
  std::unique_ptr<StateBehaviour> Clone() const override { return std::make_unique<T>(*this); } \
                                                                                                \
 private:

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
