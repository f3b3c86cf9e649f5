/*
 * Gives each distinct name a small integer id, its index in one shared list that only grows, so an
 * id once handed out stays valid. Constructing a name adds it, while Registered only looks it up.
 */
#include "platform/core/method_name.h"

#include <vector>

namespace volley {

namespace {
struct Entry {
  std::string name;
  bool registered = false;
};

// Few names (a dozen), looked up only while loading: a list will do.
std::vector<Entry>& Names() {
  static std::vector<Entry> names;
  return names;
}

int IdOf(std::string_view name, bool add) {
  std::vector<Entry>& names = Names();
  for (size_t i = 0; i < names.size(); i++)
    if (names[i].name == name) return static_cast<int>(i);
  if (!add) return -1;
  names.push_back({std::string(name)});
  return static_cast<int>(names.size() - 1);
}
}  // namespace

MethodName::MethodName(std::string_view name) : MethodName(name, name.empty() ? -1 : IdOf(name, true)) {}

MethodName MethodName::Registered(std::string_view name) {
  int id = name.empty() ? -1 : IdOf(name, false);
  // A name that code has merely constructed already has an id; without this check content could
  // bind to it though no type registered it.
  if (id >= 0 && !Names()[static_cast<size_t>(id)].registered) id = -1;
  return MethodName(name, id);
}

MethodName MethodName::Register(std::string_view name) {
  MethodName m(name);
  if (m.bound()) Names()[static_cast<size_t>(m.id_)].registered = true;
  return m;
}

}  // namespace volley
