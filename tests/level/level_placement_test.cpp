/*
 * Draws small pictures, lets the managers place a level from them and checks which units appear,
 * where, in what order and under which parent. Archers and Enemies fill the fixture's managers
 * with pictures and tables, and Place then runs the level. Probe templates record their creation
 * in order, which shows the raw placement, while real archers and soldiers show the sorted lists.
 * Loops over several cases call Rebuild first and set the managers afterwards, so that no case
 * sees the units of the one before.
 */
#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/formation.h"
#include "level/level_test_support.h"
#include "level/player_manager.h"
#include "platform/core/content.h"
#include "platform/core/scene.h"
#include "shooting/player.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

class PlacementTest : public LevelTest {
 protected:
  // Sets up the current archer manager and returns it. Call it after Rebuild and before Place, so
  // that the level is read from these pictures.
  PlayerManager* Archers(std::vector<const Picture*> pictures, std::vector<ColorToPrefab> table) {
    pm->lvlTexture = std::move(pictures);
    pm->playerPrefabs = std::move(table);
    return pm;
  }
  // Without animals the list is emptied, which is fine for levels that are not multiples of 5.
  EnemyManager* Enemies(std::vector<const Picture*> pictures, std::vector<ColorToPrefab> table,
                        std::vector<Ref<Animal>> animals = {}) {
    em->lvlTexture = std::move(pictures);
    em->enemyPrefabs = std::move(table);
    em->animalPrefabs = std::move(animals);
    return em;
  }
  ColorToPrefab Row(Rgba c, const std::string& file) { return {ColorOf(c), Ref<SceneObject>(Template(file))}; }
};

void ExpectAt(Vector3 got, Vector3 want, const std::string& what) {
  // The squared distance of 1e-8 allows an error of 0.0001 units.
  EXPECT_LT((got - want).SqrMagnitude(), 1e-8f) << what << ": at (" << got.x << ", " << got.y << ", " << got.z
                                                << "), expected (" << want.x << ", " << want.y << ", " << want.z << ")";
}

TEST_F(PlacementTest, AlphaZeroIsEmptyAndOtherAlphasMatchExactly) {
  // z: the table's red with alpha 0; h: red at half alpha.
  const Picture* p = Draw({"zh"}, {{'z', {255, 0, 0, 0}}, {'h', {255, 0, 0, 128}}});
  // The second row equals the empty pixel in all four channels, so only the rule that alpha 0
  // means empty keeps a unit from being placed there.
  Archers({p}, {Row(kRed, "units/probe_a.json"), Row({255, 0, 0, 0}, "units/probe_a.json"),
                Row({255, 0, 0, 128}, "units/probe_b.json")});
  Place(1);
  EXPECT_TRUE(Probes("a").empty()) << "the alpha-0 pixel placed a unit";
  ASSERT_EQ(Probes("b").size(), 1u);
  ExpectAt(Probes("b")[0].position, {-1 + 1.2f, 0, 0}, "half-transparent pixel (1, 0)");
}

TEST_F(PlacementTest, OneStepInAnyChannelPlacesNothing) {
  // One channel at a time is a single step away from opaque red, so a comparison that skipped or
  // rounded a channel would place a unit.
  const Rgba near[] = {{254, 0, 0, 255}, {255, 1, 0, 255}, {255, 0, 1, 255}, {255, 0, 0, 254}};
  for (const Rgba& c : near) {
    SCOPED_TRACE(::testing::Message() << "pixel " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << ","
                                      << int(c[3]));
    Rebuild();
    const Picture* p = Draw({"n"}, {{'n', c}});
    Archers({p}, {Row(kRed, "units/probe_a.json")});
    Place(1);
    EXPECT_TRUE(Probes("a").empty());
  }
}

TEST_F(PlacementTest, TwoRowsOfOneColourPlaceTwoUnitsOnTheSameSpot) {
  const Picture* p = Draw({"r"}, {{'r', kRed}});
  // The search does not stop at the first matching row: both red rows place a unit, and the blue
  // row between them is passed over.
  PlayerManager* m = Archers(
      {p}, {Row(kRed, "units/probe_a.json"), Row(kBlue, "units/probe_b.json"), Row(kRed, "units/probe_b.json")});
  Place(1);
  ASSERT_EQ(Probes("a").size(), 1u);
  ASSERT_EQ(Probes("b").size(), 1u);
  ExpectAt(Probes("b")[0].position, Probes("a")[0].position, "second unit");
  EXPECT_EQ(m->node()->childCount(), 2);
}

TEST_F(PlacementTest, UnitsAreCreatedColumnByColumnFromTheBottom) {
  const Picture* p = Draw({"rr", "rr", "rr"}, {{'r', kRed}});
  Archers({p}, {Row(kRed, "units/probe_a.json")});
  Place(1);
  auto made = Probes("a");
  ASSERT_EQ(made.size(), 6u);
  int i = 0;
  // Columns are the outer loop and rows the inner one, so the expected order is (0, 0), (0, 1),
  // (0, 2), (1, 0) and so on. This is creation order, not the sorted order of the lists.
  for (int x = 0; x < 2; x++)
    for (int y = 0; y < 3; y++, i++)
      ExpectAt(made[i].position, formation::PlayerTilePosition(2, x, y, 1.2f), "unit " + std::to_string(i));
}

TEST_F(PlacementTest, LevelPicksThePictureCyclically) {
  struct Case {
    // The picture is (level - 1) modulo 3, so level 10 is back at picture 0 and level 0 wraps
    // round to picture 2.
    int level;
    int picture;
  } cases[] = {{3, 2}, {10, 0}, {1, 0}, {5, 1}, {0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level);
    Rebuild();
    // Picture k holds k + 1 archers, so the count tells which one was read.
    std::vector<const Picture*> three = {Draw({"r"}, {{'r', kRed}}), Draw({"rr"}, {{'r', kRed}}),
                                         Draw({"rrr"}, {{'r', kRed}})};
    PlayerManager* m = Archers(three, {Row(kRed, "units/probe_a.json")});
    Place(c.level);
    EXPECT_EQ(m->currLvlTexture, three[static_cast<size_t>(c.picture)]);
    EXPECT_EQ(Probes("a").size(), static_cast<size_t>(c.picture + 1));
  }
}

TEST_F(PlacementTest, ArcherPositionsOnAnEightPixelPicture) {
  // The strings run from the top row down, while y counts from the bottom, so the last string is y
  // = 0. The red pixels are (0, 0), (6, 2) and (7, 1), and they are found in that order because
  // columns are read from the left.
  const Picture* p = Draw({"......r.", "...b...r", "r......."}, {{'r', kRed}, {'b', kBlue}});
  PlayerManager* m = Archers({p}, {Row(kRed, "units/probe_a.json")});
  Place(1);
  auto made = Probes("a");
  ASSERT_EQ(made.size(), 3u) << "blue is not in the table";
  ExpectAt(made[0].position, {-4, 0, 0}, "pixel (0, 0)");
  // x is -4 + 6 * 1.2 = 3.2 and z is -2 * 1.2 = -2.4.
  ExpectAt(made[1].position, {3.2f, 0, -2.4f}, "pixel (6, 2)");
  ExpectAt(made[2].position, {4.4f, 0, -1.2f}, "pixel (7, 1)");
  for (auto& u : made) {
    EXPECT_EQ(u.object->parent(), m->object());
    EXPECT_EQ(u.object->node()->rotation(), Quaternion::Identity());
  }
}

TEST_F(PlacementTest, EnemyPositionsOnAFivePixelPicture) {
  const Picture* p = Draw({"r", ".", ".", ".", "r"}, {{'r', kRed}});
  EnemyManager* m = Enemies({p}, {Row(kRed, "units/probe_a.json")});
  Place(4);
  auto made = Probes("a");
  ASSERT_EQ(made.size(), 2u);
  // One pixel wide gives x = -0.5. Five rows halve to 2, so row 0 stands at 40 - 2 + 1.2 = 39.2
  // and row 4 is 4 * 1.2 farther away.
  ExpectAt(made[0].position, {-0.5f, 0, 39.2f}, "row 0");
  ExpectAt(made[1].position, {-0.5f, 0, 44.0f}, "row 4");
  for (auto& u : made) {
    EXPECT_EQ(u.object->parent(), m->object());
    // Enemies are turned by half a circle, whereas archers keep the identity rotation.
    EXPECT_EQ(u.object->node()->rotation(), Quaternion::Euler(0, 180, 0));
  }
}

TEST_F(PlacementTest, ArchersJoinTheListInFormationOrder) {
  // Three columns, rows y = 0 and y = 1.
  const Picture* p = Draw({"rrr", "rrr"}, {{'r', kRed}});
  PlayerManager* m = Archers({p}, {Row(kRed, "units/archer.json")});
  Place(1);
  ASSERT_EQ(m->playerList.size(), 6u);
  // Creation goes by column, but the list goes by row: the front row has z = 0, which is larger
  // than -1.2 and so comes first, and x decides within a row.
  const int order[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (size_t i = 0; i < 6; i++)
    ExpectAt(m->playerList[i]->node()->position(), formation::PlayerTilePosition(3, order[i][0], order[i][1], 1.2f),
             "archer " + std::to_string(i));
}

TEST_F(PlacementTest, EnemiesGetTheirPlaceInTheSortedListAsFirstTarget) {
  const Picture* p = Draw({"r.r", "rr."}, {{'r', kRed}});
  EnemyManager* m = Enemies({p}, {Row(kRed, "units/soldier.json")});
  Place(2);
  ASSERT_EQ(m->enemyList.size(), 4u);
  // Row y = 1 (the top row, farther away) first, each row from the left.
  const int order[][2] = {{0, 1}, {2, 1}, {0, 0}, {1, 0}};
  for (size_t i = 0; i < 4; i++) {
    Enemy* e = m->enemyList[i];
    ExpectAt(e->node()->position(), formation::EnemyTilePosition(3, 2, order[i][0], order[i][1], 1.2f, {0, 0, 40}),
             "enemy " + std::to_string(i));
    // The indexes must be given out after sorting, since an index taken at creation would not
    // match the unit's place in the list.
    EXPECT_EQ(e->targetIdx, static_cast<int>(i));
    EXPECT_EQ(e->prvIdx, static_cast<int>(i));
  }
  EXPECT_TRUE(m->animalList.empty());
}

TEST_F(PlacementTest, AnimalLevelsPlaceAnimalsAtTheRootWithRidersInTheEnemyList) {
  // Levels 4 and 6 lie on both sides of an animal level and must place plain soldiers from the
  // same setup.
  for (int level : {4, 5, 6, 10}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    Rebuild();
    const Picture* p = Draw({"rr", "r."}, {{'r', kRed}});
    EnemyManager* m = Enemies({p}, {Row(kRed, "units/soldier.json")},
                              {Ref<Animal>(Template("units/animal.json")->GetComponent<Animal>())});
    Place(level);
    bool animals = level % 5 == 0;
    // The count is the same with and without animals, since the riders join the enemy list in
    // place of the soldiers.
    ASSERT_EQ(m->enemyList.size(), 3u);
    EXPECT_EQ(m->animalList.size(), animals ? 3u : 0u);
    for (size_t i = 0; i < m->animalList.size(); i++) {
      Animal* a = m->animalList[i];
      EXPECT_EQ(a->object()->parent(), nullptr) << "animal " << i << " is not at the root";
      EXPECT_EQ(a->targetIdx, static_cast<int>(i));
      EXPECT_EQ(a->object()->node()->rotation(), Quaternion::Euler(0, 180, 0));
    }
    for (Enemy* e : m->enemyList) {
      // Climbs to the topmost parent. For a soldier that is the manager, and for a rider it is the
      // animal, which has no parent itself.
      SceneObject* top = e->object();
      while (top->parent()) top = top->parent();
      EXPECT_EQ(top == m->object(), !animals) << (animals ? "a rider stands under the manager" : "a soldier is loose");
      if (animals) {
        EXPECT_NE(top->GetComponent<Animal>(), nullptr) << "a rider without its animal";
      }
    }
  }
}

TEST_F(PlacementTest, AnimalsAreDrawnAnewForEveryPixel) {
  SceneObject* bear = Scene::templates().NewObject("Bear");
  bear->AddComponent<Animal>();
  // Forty pixels make a chance result very unlikely: if both templates are equally likely, forty
  // draws of one kind happen about once in 550 billion runs.
  const Picture* p = Draw({std::string(40, 'r')}, {{'r', kRed}});
  EnemyManager* m = Enemies(
      {p}, {Row(kRed, "units/soldier.json")},
      {Ref<Animal>(Template("units/animal.json")->GetComponent<Animal>()), Ref<Animal>(bear->GetComponent<Animal>())});
  Place(15);
  ASSERT_EQ(m->animalList.size(), 40u);
  int bears = 0;
  // Copies are told apart by name, so this relies on a placed animal keeping its template's name.
  for (Animal* a : m->animalList) bears += a->object()->name == "Bear";
  EXPECT_GT(bears, 0);
  EXPECT_LT(bears, 40);
}

TEST_F(PlacementTest, AnEmptyListSortsToNothing) {
  // Blue is in neither table, so the pictures are read in full but nothing is created, and sorting
  // has to cope with empty lists.
  const Picture* p = Draw({"b"}, {{'b', kBlue}});
  EnemyManager* m = Enemies({p}, {Row(kRed, "units/soldier.json")}, {});
  PlayerManager* pm = Archers({p}, {Row(kRed, "units/archer.json")});
  Place(3);
  EXPECT_TRUE(m->enemyList.empty());
  EXPECT_TRUE(m->animalList.empty());
  EXPECT_TRUE(pm->playerList.empty());
}

}  // namespace

}  // namespace volley
