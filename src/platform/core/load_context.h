// Where a field value is being read, for the content loader and the sources
// that load field types: the only place besides them that sees the JSON.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/json.h"

namespace volley {

// Where a value is being read: enough to name it in an error. Nearly every
// value loads fine, so the names are only viewed here and composed when an
// error is reported; what they view must outlive the context.
struct LoadContext {
  const JsonDoc* doc = nullptr;
  const Json* value = nullptr;
  std::string_view pointer;  // JSON pointer of `value`
  // "Archer/Hips": `object`'s path when it is set, else `objectPath`.
  const SceneObject* object = nullptr;
  std::string_view objectPath;
  std::string_view component;
  std::string_view field;
  // Object references resolve once the whole file is built.
  std::function<SceneObject*(const std::string& path)> findObject;
  std::vector<std::function<void()>>* deferred = nullptr;

  [[noreturn]] void Fail(const std::string& expected) const;
  // A context for an element of the current value. It points at this one,
  // which must outlive it; the first level below a context without a field
  // is named by its key alone.
  LoadContext Child(const Json& v, const std::string& key) const;
  LoadContext Child(const Json& v, std::string&& key) const = delete;  // the key would be gone before an error
  LoadContext Child(const Json& v, size_t index) const;
  // A copy that names the same place on its own, for work done after the
  // contexts it was made from are gone.
  LoadContext Detached() const;

  SceneObject* FindObject(const std::string& path) const;
  std::string Pointer() const;
  std::string ObjectPath() const;
  std::string Field() const;

 private:
  const LoadContext& Top() const;

  const LoadContext* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = 0;
  bool byIndex_ = false;
  struct Names {
    std::string pointer, objectPath, component, field;
  };
  std::shared_ptr<const Names> names_;  // what a detached context's views show
};

}  // namespace volley
