/*
 * Turns level numbers and picture pixels into picture indices, unit counts, world positions and a
 * formation order. The functions keep no state and work from their arguments alone. Counting goes
 * through Matches, so a count made before placing holds for a placer that uses Matches too.
 */
#include "level/formation.h"

#include <algorithm>
#include <cstdint>

#include "level/color_to_prefab.h"
#include "platform/core/picture.h"

namespace volley {

namespace formation {

size_t LevelIndex(int level, size_t count) {
  // In 64 bits, so level - 1 cannot overflow for the lowest int.
  long long n = static_cast<long long>(count);
  // Level 7 with 3 pictures gives 6 % 3 = 0. Level 0 gives -1 % 3 = -1, as % keeps the left side's
  // sign; adding 3 makes it 2.
  long long r = (static_cast<long long>(level) - 1) % n;
  if (r < 0) r += n;
  return static_cast<size_t>(r);
}

bool IsAnimalLevel(int level) { return level % 5 == 0; }

bool Matches(const Color& pixel, const Color& row) {
  if (pixel.a == 0.0f) return false;
  return pixel.r == row.r && pixel.g == row.g && pixel.b == row.b && pixel.a == row.a;
}

Vector3 PlayerTilePosition(int width, int x, int y, float offsetAxis) {
  // Rows run towards negative z: with spacing 1.2, row 2 lands at -2.4, so row 0 comes first in
  // formation order.
  return {static_cast<float>(width) * -0.5f + offsetAxis * static_cast<float>(x), 0.0f,
          -(offsetAxis * static_cast<float>(y))};
}

Vector3 EnemyTilePosition(int width, int height, int x, int y, float offsetAxis, Vector3 enemyCenter) {
  const int wholeHalfRows = height / 2;  // an odd height rounds down
  float halfRows = static_cast<float>(wholeHalfRows);
  // With height 5, spacing 1.2 and enemyCenter.z 40, row 0 lands at 0 - (2 - 1.2) + 40 = 39.2.
  return {(static_cast<float>(width) * -0.5f + offsetAxis * static_cast<float>(x)) + enemyCenter.x, enemyCenter.y,
          (offsetAxis * static_cast<float>(y) - (halfRows - offsetAxis)) + enemyCenter.z};
}

int Compare(Vector3 a, Vector3 b) {
  int c = a.z < b.z ? -1 : (a.z > b.z ? 1 : 0);
  if (c != 0) return -c;
  return a.x < b.x ? -1 : (a.x > b.x ? 1 : 0);
}

size_t CountPlacements(const Picture& picture, const std::vector<ColorToPrefab>& rows, size_t stopAbove) {
  size_t n = 0;
  for (int x = 0; x < picture.width(); x++)
    for (int y = 0; y < picture.height(); y++) {
      Color pixel = picture.GetPixel(x, y);
      if (pixel.a == 0.0f) continue;
      // No break: a pixel matching two rows counts twice, so the result can pass stopAbove by more
      // than one.
      for (const ColorToPrefab& row : rows)
        if (Matches(pixel, row.color)) n++;
      if (n > stopAbove) return n;
    }
  return n;
}

std::string Describe(int level, size_t index, size_t count, const Picture* picture) {
  std::string s =
      "level " + std::to_string(level) + " (picture " + std::to_string(index + 1) + " of " + std::to_string(count);
  if (picture) s += ", " + picture->name();
  return s + ")";
}

std::vector<size_t> SortedOrder(const std::vector<Vector3>& positions) {
  std::vector<size_t> order(positions.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  // The same comparisons in the same sort as sorting the units themselves,
  // so ties come out as they always have.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Compare(positions[a], positions[b]) < 0; });
  return order;
}

}  // namespace formation

}  // namespace volley
