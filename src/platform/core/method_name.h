// A public method as content names it (an animation event, a button's
// binding), bound once to the id of its name so that calling it compares
// numbers, not text. Names get ids as component types register their
// methods; the loaders accept only those, so a misspelling fails the load
// where it is written.
#pragma once

#include <string>
#include <string_view>

namespace volley {

class MethodName {
 public:
  MethodName() = default;
  // In code: bound whether or not a type has registered the name yet.
  MethodName(const char* name) : MethodName(std::string_view(name)) {}
  MethodName(const std::string& name) : MethodName(std::string_view(name)) {}
  explicit MethodName(std::string_view name);

  // As content names it: bound only when some component type registers
  // the name; otherwise it keeps the text for the error and is unbound.
  static MethodName Registered(std::string_view name);
  // For ComponentTypeBuilder::Method.
  static MethodName Register(std::string_view name);

  const std::string& text() const { return text_; }
  int id() const { return id_; }
  bool bound() const { return id_ >= 0; }
  bool empty() const { return text_.empty(); }
  bool Is(const MethodName& o) const { return id_ >= 0 && id_ == o.id_; }
  bool operator==(std::string_view name) const { return text_ == name; }

 private:
  MethodName(std::string_view name, int id) : text_(name), id_(id) {}
  std::string text_;
  int id_ = -1;
};

}  // namespace volley
