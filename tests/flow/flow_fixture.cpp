/*
 * Finds scene objects by path and gathers logged warnings for the flow tests.
 */
#include "flow_fixture.h"

#include <sstream>

#include "platform/core/trace.h"

namespace volley {

// The part before the first slash names the starting object and the rest is searched below it, as
// in "Canvas/Settings". If either is absent the result is null.
SceneObject* FlowTest::Obj(const std::string& path) {
  size_t slash = path.find('/');
  SceneObject* root = Scene::Find(path.substr(0, slash));
  if (!root || slash == std::string::npos) return root;
  Node* n = root->node()->Find(path.substr(slash + 1));
  return n ? n->object() : nullptr;
}

std::vector<std::string> FlowTest::Warnings() const {
  std::vector<std::string> out;
  for (const Json& e : TraceEvents("log"))
    if (e.value("level", "") == "warning") out.push_back(e.value("message", ""));
  return out;
}

}  // namespace volley
