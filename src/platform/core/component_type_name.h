// A component type as content names it (a button's "component"), bound to
// the registered type when loaded so that matching it compares types, not
// text. An unknown name keeps its text and stays unbound for the error the
// loader reports.
#pragma once

#include <string>

namespace volley {

class ComponentType;

class ComponentTypeName {
 public:
  ComponentTypeName() = default;
  ComponentTypeName(const char* name) : ComponentTypeName(std::string(name)) {}
  ComponentTypeName(const std::string& name);

  const std::string& text() const { return text_; }
  const ComponentType* type() const { return type_; }
  bool empty() const { return text_.empty(); }
  // False for an unbound name: it matches no type.
  bool Is(const ComponentType& t) const { return type_ == &t; }

 private:
  std::string text_;
  const ComponentType* type_ = nullptr;
};

}  // namespace volley
