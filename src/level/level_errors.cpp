#include "level/level_errors.h"

#include <cmath>
#include <cstdio>

#include "level/formation.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"

namespace level_errors {

namespace {
std::string PathOf(const SceneObject* o) {
  std::string path = o->name;
  for (const SceneObject* p = o->parent(); p; p = p->parent()) path.insert(0, "/").insert(0, p->name);
  return path;
}
}  // namespace

std::string ColorText(const Color& c) {
  auto byte = [](float v) { return static_cast<int>(std::lround(Clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return buf;
}

std::string Where(const Component& c) { return c.type().name + " on '" + PathOf(c.object()) + "'"; }

void Report(const Component& c, int level, const std::string& what) {
  Log::Error(Where(c) + ", level " + std::to_string(level) + ": " + what);
}

void Fail(const Component& c, int level, const std::string& what) {
  throw ContentError(Where(c) + ", level " + std::to_string(level) + ": " + what);
}

const Picture* PickPicture(const Component& c, const char* field, const std::vector<const Picture*>& list, int level) {
  if (list.empty()) {
    // Content-built managers are stopped at load; one made in code with no
    // pictures places nothing.
    Log::Error(Where(c) + ", level " + std::to_string(level) + ": field '" + field +
               "' lists no pictures; expected at least one, so nothing is placed");
    return nullptr;
  }
  size_t index = formation::LevelIndex(level, list.size());
  const Picture* p = list[index];
  if (!p)
    Fail(
        c, level,
        std::string("field '") + field + "' entry " + std::to_string(index) + " holds no picture; expected a PNG file");
  return p;
}

const SceneObject* RequirePrefab(const Component& c, const char* field, const ColorToPrefab& row, int level) {
  const SceneObject* prefab = row.prefab.get();
  if (!prefab)
    Fail(c, level,
         std::string("field '") + field + "': the row for colour " + ColorText(row.color) +
             " has no prefab template; expected a template such as \"units/soldier.json\"");
  return prefab;
}

}  // namespace level_errors
