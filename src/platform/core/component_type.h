// The registry that lets content files name component types, set their
// designer fields and call their public methods by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/method_name.h"

namespace volley {

// Maps object and component pointers of a copied hierarchy to their copies.
struct RemapTable {
  std::map<const Object*, Object*> map;
  template <class T>
  T* Find(T* p) const {
    auto it = map.find(p);
    return it == map.end() ? p : static_cast<T*>(it->second);
  }
};

struct LoadContext;

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<void(Component&, LoadContext&)> load;  // reads ctx's current value
  std::function<void(Component&, const RemapTable&)> remap;
};

// A public method content can call: an animation event, a button.
struct ComponentMethod {
  MethodName name;
  void (Component::*call)() = nullptr;
};

class ComponentType {
 public:
  std::string name;
  int executionOrder = 0;  // lower first; GameController is earliest
  std::function<std::unique_ptr<Component>()> make;
  // A copy of a component of this type, a new object of its own.
  std::unique_ptr<Component> (*clone)(const Component&) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<ComponentMethod> methods;
  // Which moments the type overrides, so the frame loop calls only those.
  bool hasPhysicsStep = true, hasEveryFrame = true, hasAfterAnimation = true;
  // Whether it overrides TriggerEnter: physics skips trigger pairs nobody hears.
  bool hearsTriggers = true;

  const FieldInfo* FindField(const std::string& n) const;
  const ComponentMethod* FindMethod(const MethodName& m) const;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Get();
  ComponentType* Add(const std::string& name);
  const ComponentType* Find(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, std::unique_ptr<ComponentType>> types_;
};

}  // namespace volley
