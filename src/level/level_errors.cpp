/*
 * Picks the picture a level uses and stops the level when its content cannot be played. Problems
 * that leave the game able to go on are logged through Report or directly, while the others throw
 * a ContentError through Fail; both kinds name the component, its scene path and the level.
 * CheckLevelBudget ties the checks together: it finds both managers through their singletons,
 * tests their pictures one by one with CheckPicture, then adds up what they place.
 */
#include "level/level_errors.h"

#include <cmath>
#include <cstdio>

#include "level/enemy_manager.h"
#include "level/formation.h"
#include "level/player_manager.h"
#include "platform/core/component_type.h"
#include "platform/core/content_error.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"

namespace volley {

namespace level_errors {

namespace {
std::string PathOf(const SceneObject* o) {
  std::string path = o->name;
  // Builds the path from the leaf upwards: "Players" becomes "/Players", then "Managers/Players".
  for (const SceneObject* p = o->parent(); p; p = p->parent()) path.insert(0, "/").insert(0, p->name);
  return path;
}
}  // namespace

std::string ColorText(const Color& c) {
  // Clamping keeps each channel at two hex digits, so the text always fits buf; 0.5 gives 127.5,
  // which rounds to 128 and prints as 80.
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
  // Compares pointers, not indices, so a picture listed twice keeps its pixels when either entry
  // is the one chosen. Null entries are passed over here; only a null at the chosen index is an
  // error.
  for (const Picture* other : list)
    if (other && other != p) other->Release();
  if (!p)
    Fail(
        c, level,
        std::string("field '") + field + "' entry " + std::to_string(index) + " holds no picture; expected a PNG file");
  return p;
}

const SceneObject* RequirePrefab(const Component& c, const char* field, const ColorToPrefab& row, int level) {
  const SceneObject* prefab = row.prefab.get();
  // Fail never returns, so callers get a non-null template and need no check of their own.
  if (!prefab)
    Fail(c, level,
         std::string("field '") + field + "': the row for colour " + ColorText(row.color) +
             " has no prefab template; expected a template such as \"units/soldier.json\"");
  return prefab;
}

namespace {
std::string SizeText(const Picture& p) { return std::to_string(p.width()) + "x" + std::to_string(p.height()); }
}  // namespace

void CheckPicture(const Component& c, const char* field, const Picture* p, const std::vector<ColorToPrefab>& rows,
                  const char* units, int level) {
  if (rows.empty() || !p) return;
  // Counting stops soon after the limit is passed, so a large n is not the full number; that is
  // why the message below says "places more" and gives no count.
  size_t n = formation::CountPlacements(*p, rows, formation::kMaxUnitsPerPicture);
  std::string expected = std::string("field '") + field + "': expected pictures that place ";
  if (n == 0)
    Fail(c, level,
         expected + "at least one of the " + units + "; " + p->name() + " (" + SizeText(*p) +
             ") has no pixel of a colour in the table");
  else if (n > formation::kMaxUnitsPerPicture)
    Fail(c, level,
         expected + "at most " + std::to_string(formation::kMaxUnitsPerPicture) + " " + units + "; " + p->name() +
             " (" + SizeText(*p) + ") places more");
}

void CheckLevelBudget(const Component& c, int level) {
  // Either singleton may be null, and a missing manager adds nothing to the total.
  const PlayerManager* pm = Singleton<PlayerManager>::Ins();
  const EnemyManager* em = Singleton<EnemyManager>::Ins();
  // Each picture on its own first, so the message names the one at fault.
  auto current = [level](const std::vector<const Picture*>& list) {
    // The empty test must come first, because LevelIndex takes a remainder by the list size. The
    // picture is worked out from the list, not read from currLvlTexture, so the result does not
    // depend on the other manager having started.
    return list.empty() ? nullptr : list[formation::LevelIndex(level, list.size())];
  };
  if (pm && pm->picturesChecked)
    CheckPicture(*pm, "lvlTexture", current(pm->lvlTexture), pm->playerPrefabs, "archers", level);
  if (em && em->picturesChecked)
    CheckPicture(*em, "lvlTexture", current(em->lvlTexture), em->enemyPrefabs, "enemies", level);
  size_t total = 0;
  std::string names;
  auto add = [&](const std::vector<const Picture*>& list, const std::vector<ColorToPrefab>& rows) {
    if (list.empty()) return;
    const Picture* p = list[formation::LevelIndex(level, list.size())];
    if (!p) return;
    // Stopping above the level limit cannot hide an excess, since one such picture already takes
    // the total over it. Two pictures of 200 units each pass alone but fail here, as 400 is above
    // 384.
    total += formation::CountPlacements(*p, rows, formation::kMaxUnitsPerLevel);
    names += (names.empty() ? "" : " and ") + p->name() + " (" + SizeText(*p) + ")";
  };
  if (pm) add(pm->lvlTexture, pm->playerPrefabs);
  if (em) add(em->lvlTexture, em->enemyPrefabs);
  if (total > formation::kMaxUnitsPerLevel)
    Fail(c, level,
         names + " place " + std::to_string(total) + " units together; expected at most " +
             std::to_string(formation::kMaxUnitsPerLevel) + " in one level");
}

}  // namespace level_errors

}  // namespace volley
