// The arithmetic of level pictures: which picture a level takes, where a
// pixel lands in the world, and the formation order of placed units.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace volley {

class Picture;
struct ColorToPrefab;

namespace formation {

// Units one picture may place, and one level's two pictures together. The
// largest shipped level places 84 (24 archers, 60 enemies); these leave room
// for several times that, and stop a small picture asking for millions.
constexpr size_t kMaxUnitsPerPicture = 256;
constexpr size_t kMaxUnitsPerLevel = 384;

// How many units `picture` places with `rows`: one per matching row of every
// pixel that is not empty. Stops counting once past `stopAbove`.
size_t CountPlacements(const Picture& picture, const std::vector<ColorToPrefab>& rows, size_t stopAbove);

// (level - 1) mod count, never negative: a hand-edited stored level below 1
// must still pick a picture. count must be above 0.
size_t LevelIndex(int level, size_t count);

// Every fifth level brings animals instead of soldiers.
bool IsAnimalLevel(int level);

// Alpha 0 is an empty pixel whatever r, g, b say; otherwise every channel
// must match exactly.
bool Matches(const Color& pixel, const Color& row);

// The centring term is half the picture width in pixels, not in world units.
Vector3 PlayerTilePosition(int width, int x, int y, float offsetAxis);
Vector3 EnemyTilePosition(int width, int height, int x, int y, float offsetAxis, Vector3 enemyCenter);

// Larger z first (the row nearest the other side), then smaller x.
int Compare(Vector3 a, Vector3 b);

// The permutation that puts `positions` into formation order: entry i is
// the index of the one that goes i-th (sorted in formation.cpp).
std::vector<size_t> SortedOrder(const std::vector<Vector3>& positions);

// Sorts units (anything with node()) into formation order by world position.
template <class T>
void Sort(std::vector<T*>& units) {
  std::vector<Vector3> at;
  at.reserve(units.size());
  for (T* u : units) at.push_back(u->node()->position());
  std::vector<T*> sorted;
  sorted.reserve(units.size());
  for (size_t i : SortedOrder(at)) sorted.push_back(units[i]);
  units = std::move(sorted);
}

// Runs `tile(x, y)` column by column from the left, bottom to top.
template <class F>
void VisitPixels(int width, int height, F&& tile) {
  for (int x = 0; x < width; x++)
    for (int y = 0; y < height; y++) tile(x, y);
}

// "level 5 (picture 2 of 3, levels/5_enemies.png)" for error messages.
std::string Describe(int level, size_t index, size_t count, const Picture* picture);

}  // namespace formation

}  // namespace volley
