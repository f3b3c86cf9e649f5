// Content files: the scene list, scene files and unit templates, all JSON
// under the content folder, and a cache for assets loaded by path.
//
// An object is written as
//   { "name": "Archer", "tag": "Player", "layer": 0, "active": true,
//     "position": [0, 0, 0], "rotation": [0, 180, 0], "scale": [1, 1, 1],
//     "components": [ { "type": "Player", "enabled": true, "field": value } ],
//     "children": [ ... ] }
// or as { "template": "units/archer.json", ...placement overrides }.
// A child may name a descendant of the object holding its list to hang
// under instead: { "name": "Sword", "under": "Hips/Spine/Chest/RightHand" }.
// A scene file is { "objects": [ ... ] }, a template file { "object": { ... } }.
// Object references are paths from a root of the same file ("Canvas/Menu"),
// "." for the object itself, "./Child/Grandchild" below it, or a template
// file ("units/arrow.json").
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/content_error.h"
#include "platform/core/files.h"
#include "platform/core/scene.h"

namespace volley {

class Content {
 public:
  // Objects one template file may make, its templates' copies included:
  // 25 times the largest shipped one (166), so a runaway file is refused
  // before it is copied into every pool.
  static constexpr size_t kMaxTemplateObjects = 4096;
  // content/scenes.json: { "scenes": ["scenes/main.json"] }.
  static std::vector<std::string> LoadSceneList();
  // Builds into the live scene without running moments; returns the new objects in hierarchy order.
  static std::vector<SceneObject*> BuildScene(const std::string& file);
  // A template, loaded once and kept for the process.
  static SceneObject* LoadTemplate(const std::string& file);
  static void ClearTemplates();
  // The file a loaded template's root came from, or "" for any other object.
  static std::string TemplateFileOf(const SceneObject* root);

  // For the loader (content_json.h): marks each object below these roots as
  // built with them, or unhooks the roots of a file that failed halfway.
  static void MarkInstanceRoots(const std::vector<SceneObject*>& roots);
  static void DetachRoots(const std::vector<SceneObject*>& roots);
};

// Assets loaded by path relative to the content folder, once each.
// T provides `static std::unique_ptr<T> LoadAsset(const std::string& fullPath, const std::string& shownName)`.
template <class T>
class Assets {
 public:
  static T* Get(const std::string& relativePath) {
    auto& cache = Cache();
    auto it = cache.find(relativePath);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<T> a = NamingFileOnOutOfMemory(
        relativePath, [&] { return T::LoadAsset(Files::InContent(relativePath), relativePath); });
    T* raw = a.get();
    cache[relativePath] = std::move(a);
    return raw;
  }
  static void Clear() { Cache().clear(); }

 private:
  static std::map<std::string, std::unique_ptr<T>>& Cache() {
    static std::map<std::string, std::unique_ptr<T>> c;
    return c;
  }
};

}  // namespace volley
