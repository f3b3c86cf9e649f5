/*
 * Checks the colour measures behind the ground tints, first on known colours and then on the
 * shipped content. The measures are pure functions and need no engine. The content test starts the
 * engine on the shipped folder, loads scene 0 and holds its tints against the unit materials.
 */
#include <gtest/gtest.h>

#include "level/ground_palette.h"

#include <string>

#include "level/level_manager.h"
#include "platform/core/content.h"
#include "platform/render/material.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

struct LuminanceCase {
  Color c;
  float want;
};

// Channels are made linear before they are weighed: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 =
// 0.2140, while 0.02 lies below the bend of the curve and is just divided by 12.92.
TEST(GroundPaletteTest, LuminanceWeighsLinearLightByTheEyesSensitivity) {
  const LuminanceCase cases[] = {
      {Color::Black(), 0},
      {Color::White(), 1},
      {{1, 0, 0, 1}, 0.2126f},
      {{0, 1, 0, 1}, 0.7152f},
      {{0, 0, 1, 1}, 0.0722f},
      {{0.5f, 0.5f, 0.5f, 1}, 0.2140f},            // sRGB mid grey is darker than half
      {{0.02f, 0.02f, 0.02f, 1}, 0.02f / 12.92f},  // the straight toe of the curve
  };
  for (const auto& c : cases) EXPECT_NEAR(GroundPalette::Luminance(c.c), c.want, 1e-4f) << c.c.r;
}

TEST(GroundPaletteTest, DifferenceIsZeroForOneColourAndGrowsWithLightnessAndHue) {
  EXPECT_NEAR(GroundPalette::Difference({0.3f, 0.6f, 0.2f, 1}, {0.3f, 0.6f, 0.2f, 1}), 0, 1e-4f);
  EXPECT_NEAR(GroundPalette::Difference(Color::Black(), Color::White()), 100, 0.05f);
  // Symmetric, and a hue change reads even at one lightness.
  Color red{0.85f, 0.38f, 0.31f, 1}, grey{0.55f, 0.55f, 0.55f, 1};
  EXPECT_FLOAT_EQ(GroundPalette::Difference(red, grey), GroundPalette::Difference(grey, red));
  EXPECT_GT(GroundPalette::Difference(red, grey), 40);
  EXPECT_LT(GroundPalette::Difference(grey, {0.56f, 0.56f, 0.56f, 1}), 1);
}

class ShippedPaletteTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    // Without this the engine would start on the fixture's default content and the limits would
    // not be tested on the real tints.
    o.contentDir = ShippedContentPath();
    return o;
  }
};

TEST_F(ShippedPaletteTest, EveryGroundTintIsMidLightAndEveryUnitColourReadsOnIt) {
  Scene::Load(0);
  const auto& tints = LevelManager::Ins()->groundColors;
  // Stops the test here, since the loop below would pass on an empty list without checking a
  // single tint.
  ASSERT_FALSE(tints.empty());
  // Archers, the two soldiers, the animals and both kinds of dead.
  const char* units[] = {"materials/archer.json",     "materials/soldier.json", "materials/soldier_orange.json",
                         "materials/dead.json",       "materials/animal.json",  "materials/animal_bear.json",
                         "materials/animal_dead.json"};
  for (size_t i = 0; i < tints.size(); i++) {
    Color g = tints[i];
    EXPECT_LE(GroundPalette::Luminance(g), GroundPalette::kMaxGroundLuminance) << "tint " << i;
    for (const char* u : units) {
      Color c = Assets<Material>::Get(u)->color();
      // Every pair of tint and unit material has to pass, so a new tint must stand apart from
      // seven materials at once.
      EXPECT_GE(GroundPalette::Difference(g, c), GroundPalette::kMinUnitDifference) << u << " on tint " << i;
    }
  }
}

}  // namespace

}  // namespace volley
