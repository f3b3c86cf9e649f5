// Scenes for the interface tests, built from JSON like the game's own.
#pragma once

#include <string>
#include <vector>

#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "platform/core/scene.h"
#include "support/engine_fixture.h"

namespace volley {

// Points on the fixture's 1080 x 1920 layout.
inline const Vector2 kOnPlay{540, 760}, kBeside{100, 760}, kOnSettings{980, 1820};

// Fixture that turns JSON into live scene objects and drives the pointer. Its members are public
// so that the change functions of parameterized cases can call them from outside.
class InterfaceTest : public EngineTest {
 public:
  // Returns the root objects. Awakening waits until the whole tree exists and takes roots and
  // descendants together, so components wake in a complete hierarchy.
  std::vector<SceneObject*> Build(const std::string& text, const std::string& name = "test.json") {
    // The document is stored before building, and the pointer keeps its address steady when the
    // vector grows.
    docs.push_back(std::make_unique<JsonDoc>(ParseJson(text, name)));
    auto made = BuildObjects(*docs.back(), docs.back()->root["objects"], "/objects", Scene::live());
    std::vector<SceneObject*> all;
    for (SceneObject* o : made) o->CollectHierarchy(all);
    Scene::Awaken(all, true);
    return made;
  }
  std::vector<SceneObject*> BuildFile(const std::string& fixture) {
    JsonDoc d = LoadJsonFile(FixturePath(fixture), fixture);
    docs.push_back(std::make_unique<JsonDoc>(std::move(d)));
    auto made = BuildObjects(*docs.back(), docs.back()->root["objects"], "/objects", Scene::live());
    std::vector<SceneObject*> all;
    for (SceneObject* o : made) o->CollectHierarchy(all);
    Scene::Awaken(all, true);
    return made;
  }
  // Splits at the first slash: "Canvas/Panel/Item" finds the root "Canvas", then "Panel/Item"
  // below it. Returns null when either part is missing, so check before using a doubtful path.
  SceneObject* Obj(const std::string& path) {
    auto slash = path.find('/');
    SceneObject* root = Scene::Find(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    Node* n = root->node()->Find(path.substr(slash + 1));
    return n ? n->object() : nullptr;
  }
  void Tap(Vector2 down, Vector2 up) {
    Input::FeedPointerDown(down);
    // A frame between press and release lets them arrive as separate steps; different points make
    // a drag off the target.
    Frames(1);
    Input::FeedPointerUp(up);
    Frames(1);
  }
  std::vector<std::unique_ptr<JsonDoc>> docs;
};

// Counts the calls that buttons make.
class TapRecorder : public Component {
  VOLLEY_COMPONENT(TapRecorder)
 public:
  int retries = 0, toggles = 0;
  void Retry() { retries++; }
  void VibrationToggle() { toggles++; }
};

// A second component with the same method name, to pick by type.
class OtherRecorder : public Component {
  VOLLEY_COMPONENT(OtherRecorder)
 public:
  int retries = 0;
  void Retry() { retries++; }
};

}  // namespace volley
