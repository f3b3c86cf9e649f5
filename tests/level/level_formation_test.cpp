/*
 * Tests the pure arithmetic that turns a level number and a picture into a formation: which entry
 * a level uses, which pixels match a table row, where a tile stands and how units are sorted.
 * Nothing here needs a scene or an engine. The expected values are written out by hand, so a
 * change to a formula shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "level/formation.h"

namespace volley {

namespace {

struct IndexCase {
  int level;
  size_t count;
  size_t expected;
};

class LevelIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LevelIndexTest, CyclesFromTheFirstEntry) {
  const IndexCase& c = GetParam();
  EXPECT_EQ(formation::LevelIndex(c.level, c.count), c.expected) << "level " << c.level << ", count " << c.count;
}

// The index is (level - 1) modulo count, brought into 0 to count - 1: level 10 of 3 gives 9 mod 3
// = 0, and level 0 gives -1, which becomes 2. INT_MIN - 1 does not fit in an int, so the
// calculation must avoid that overflow to reach 4.
INSTANTIATE_TEST_SUITE_P(Levels, LevelIndexTest,
                         ::testing::Values(IndexCase{1, 3, 0}, IndexCase{3, 3, 2}, IndexCase{10, 3, 0},
                                           IndexCase{6, 5, 0}, IndexCase{5, 5, 4}, IndexCase{7, 1, 0},
                                           // Hand-edited stores: never a negative index.
                                           IndexCase{0, 3, 2}, IndexCase{-1, 3, 1}, IndexCase{-3, 4, 0},
                                           IndexCase{INT_MIN, 7, 4}, IndexCase{INT_MAX, 7, 0}));

TEST(AnimalLevel, EveryFifthLevel) {
  for (int level = 1; level <= 20; level++)
    EXPECT_EQ(formation::IsAnimalLevel(level), level == 5 || level == 10 || level == 15 || level == 20) << level;
}

struct MatchCase {
  const char* what;
  Color pixel;
  Color row;
  bool matches;
};

class ColourMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ColourMatchTest, IsExactAndAlphaZeroIsEmpty) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(formation::Matches(c.pixel, c.row), c.matches) << c.what;
}

// One step of an 8-bit channel. Pixel and row build their values with the same multiplication, so
// equal bytes give equal floats and the exact comparison holds.
constexpr float kStep = 1.0f / 255.0f;
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourMatchTest,
    ::testing::Values(MatchCase{"same opaque", {1, 0, 0, 1}, {1, 0, 0, 1}, true},
                      MatchCase{"alpha 0 equal to a row with alpha 0", {1, 0, 0, 0}, {1, 0, 0, 0}, false},
                      MatchCase{"alpha 0 with the row's r, g, b", {1, 0, 0, 0}, {1, 0, 0, 1}, false},
                      MatchCase{"half transparent, same alpha", {1, 0, 0, 128 * kStep}, {1, 0, 0, 128 * kStep}, true},
                      MatchCase{"half transparent, opaque row", {1, 0, 0, 128 * kStep}, {1, 0, 0, 1}, false},
                      MatchCase{"red one step off", {254 * kStep, 0, 0, 1}, {1, 0, 0, 1}, false},
                      MatchCase{"green one step off", {1, kStep, 0, 1}, {1, 0, 0, 1}, false},
                      MatchCase{"blue one step off", {1, 0, kStep, 1}, {1, 0, 0, 1}, false},
                      MatchCase{"alpha one step off", {1, 0, 0, 254 * kStep}, {1, 0, 0, 1}, false}));

void ExpectNear(Vector3 got, Vector3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// x is -width / 2 + column * spacing, and z is -row * spacing. For (7, 2) at width 8 that is -4 +
// 8.4 = 4.4 and -2.4. The half width is counted in pixels and not multiplied by the spacing.
TEST(TilePositions, ArchersCentreOnHalfThePixelWidth) {
  ExpectNear(formation::PlayerTilePosition(8, 0, 0, 1.2f), {-4, 0, 0}, "8 wide, (0, 0)");
  ExpectNear(formation::PlayerTilePosition(8, 7, 2, 1.2f), {4.4f, 0, -2.4f}, "8 wide, (7, 2)");
  ExpectNear(formation::PlayerTilePosition(10, 9, 0, 1.2f), {5.8f, 0, 0}, "10 wide, (9, 0)");
  ExpectNear(formation::PlayerTilePosition(5, 0, 3, 1.2f), {-2.5f, 0, -3.6f}, "odd width keeps the half pixel");
}

// z is anchor.z - height / 2 + (row + 1) * spacing, with an integer division. Five rows and four
// rows both subtract 2, so row 0 stands at 40 - 2 + 1.2 = 39.2 either way; a single row subtracts
// 0 and stands at 41.2.
TEST(TilePositions, EnemiesHangFromTheAnchorByHalfTheRowsRoundedDown) {
  Vector3 anchor{0, 0, 40};
  ExpectNear(formation::EnemyTilePosition(10, 5, 0, 0, 1.2f, anchor), {-5, 0, 39.2f}, "5 high, row 0");
  ExpectNear(formation::EnemyTilePosition(10, 5, 0, 4, 1.2f, anchor), {-5, 0, 44.0f}, "5 high, row 4");
  ExpectNear(formation::EnemyTilePosition(10, 4, 0, 0, 1.2f, anchor), {-5, 0, 39.2f}, "4 high, row 0");
  ExpectNear(formation::EnemyTilePosition(8, 1, 7, 0, 1.2f, anchor), {4.4f, 0, 41.2f}, "1 high: no rows to halve");
  ExpectNear(formation::EnemyTilePosition(2, 2, 1, 1, 1.2f, {3, 0.5f, 10}), {3.2f, 0.5f, 11.4f}, "moved anchor");
}

// A result of -1 puts a first, 1 puts b first, and 0 means neither. A tolerance would let
// near-equal values chain together without being transitive, and a sort depends on that property.
TEST(FormationCompare, LargerZFirstThenSmallerX) {
  struct Case {
    Vector3 a, b;
    int expected;
  } cases[] = {
      {{5, 0, 1}, {-5, 0, 0}, -1},  // a nearer the other side wins whatever x says
      {{-5, 0, 0}, {5, 0, 1}, 1},
      {{-1, 0, 2}, {1, 0, 2}, -1},  // same row: left first
      {{1, 0, 2}, {-1, 0, 2}, 1},
      {{1, 7, 2}, {1, 0, 2}, 0},                                  // height plays no part
      {{0, 0, -1.2f}, {0, 0, std::nextafter(-1.2f, -2.0f)}, -1},  // exact comparison, no tolerance
  };
  for (const Case& c : cases)
    EXPECT_EQ(formation::Compare(c.a, c.b), c.expected)
        << "(" << c.a.x << ", " << c.a.z << ") vs (" << c.b.x << ", " << c.b.z << ")";
}

}  // namespace

}  // namespace volley
