// Content mistakes that only show once the level number is known: they name
// the manager, the level and the picture, since the game cannot go on.
#pragma once

#include <string>
#include <vector>

#include "level/color_to_prefab.h"
#include "platform/core/component.h"

namespace volley {

class Picture;

namespace level_errors {

// "#RRGGBBAA", for naming a colour-table row.
std::string ColorText(const Color& c);

// "PlayerManager on 'Managers/Players'"
std::string Where(const Component& c);

[[noreturn]] void Fail(const Component& c, int level, const std::string& what);

// A logged error for a step that can be skipped.
void Report(const Component& c, int level, const std::string& what);

// The level's picture from `list` ((level - 1) mod count). An empty list is
// logged and gives null (the scene's managers are checked at load); a
// missing entry is an error naming the level. The other pictures of the
// list give back their pixels: only the level played is kept decoded.
const Picture* PickPicture(const Component& c, const char* field, const std::vector<const Picture*>& list, int level);

// The row's template; a row whose template has gone is an error.
const SceneObject* RequirePrefab(const Component& c, const char* field, const ColorToPrefab& row, int level);

// Before placing (from CheckLevelBudget, for managers the content loader
// validated): the level's picture must place at least one unit with
// `rows` (a level without archers or enemies never ends) and at most
// formation::kMaxUnitsPerPicture. An empty table places nothing anyway.
// Checked when the level loads, not at start, so no other level's
// picture is decoded; each was checked for damage when the content loaded.
void CheckPicture(const Component& c, const char* field, const Picture* p, const std::vector<ColorToPrefab>& rows,
                  const char* units, int level);

// Before placing: each of the level's pictures on its own (CheckPicture),
// then the archer and enemy pictures together place at most
// formation::kMaxUnitsPerLevel units.
void CheckLevelBudget(const Component& c, int level);

}  // namespace level_errors

}  // namespace volley
