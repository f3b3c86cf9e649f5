/*
 * Checks how the level managers treat bad or incomplete content, both while JSON is loaded and
 * while a level is placed. The table-driven test wraps one component in a small scene text and
 * looks for the file, the line and the listed words in the error. The other tests change the
 * fixture's managers directly or replace them with ones built from JSON, then place a level.
 * Pictures and tables have to be set before placement, because that is when they are read.
 */
#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/level_test_support.h"
#include "level/player_manager.h"
#include "platform/core/content.h"
#include "platform/core/scene.h"
#include "units/animal.h"

namespace volley {

namespace {

class LevelContentTest : public LevelTest {
 protected:
  std::vector<SceneObject*> Build(const std::string& text) { return BuildSceneText(doc, text); }
  JsonDoc doc;
};

struct BadContent {
  const char* what;
  const char* component;
  const char* fields;  // JSON members of the component
  // Each of these must occur somewhere in the error message; their order does not matter.
  std::vector<std::string> mentions;
};

class BadLevelContentTest : public LevelContentTest, public ::testing::WithParamInterface<BadContent> {};

TEST_P(BadLevelContentTest, FailsAtLoadNamingFilePlaceAndExpectation) {
  const BadContent& c = GetParam();
  std::string text = std::string(R"({"objects": [{"name": "M", "components": [)") + "\n{\"type\": \"" + c.component +
                     "\", " + c.fields + "}]}]}";
  try {
    Build(text);
    // FAIL returns from the test rather than throwing, so it cannot end up in the catch block
    // below.
    FAIL() << c.what << ": loaded without an error";
  } catch (const ContentError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find("test.json:2"), std::string::npos) << c.what << ": " << msg;
    for (const std::string& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << c.what << ": " << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLevelContentTest,
    ::testing::Values(
        BadContent{"no archer pictures", "PlayerManager", R"("lvlTexture": [])", {"lvlTexture", "at least one"}},
        BadContent{"no enemy pictures", "EnemyManager", R"("lvlTexture": [])", {"lvlTexture", "at least one"}},
        BadContent{"missing picture file",
                   "PlayerManager",
                   R"("lvlTexture": ["levels/one_red.png", "levels/missing.png"])",
                   {"lvlTexture", "levels/missing.png"}},
        BadContent{"not a PNG",
                   "EnemyManager",
                   R"("lvlTexture": ["levels/not_a_png.png"])",
                   {"lvlTexture", "levels/not_a_png.png", "PNG"}},
        BadContent{"row without a template",
                   "PlayerManager",
                   R"("lvlTexture": ["levels/one_red.png"], "playerPrefabs": [{"color": "#FF0000"}])",
                   {"playerPrefabs", "row 0"}},
        BadContent{"unknown row field",
                   "EnemyManager",
                   R"("lvlTexture": ["levels/one_red.png"], "enemyPrefabs": [{"colour": "#FF0000"}])",
                   {"enemyPrefabs", "colour"}},
        BadContent{"no castles", "LevelManager", R"("castles": [], "groundColors": ["#FFFFFF"])", {"castles"}},
        BadContent{"no ground colours",
                   "LevelManager",
                   R"("castles": ["units/castle_a.json"], "groundColors": [])",
                   {"groundColors"}}));

TEST_F(LevelContentTest, ContentTablesMatchPixelsWrittenInHex) {
  // The fixture's own managers go first, so that the units counted below come from the managers
  // built from JSON. The pointers pm and em must not be used after this.
  Scene::Destroy(pm->object());
  Scene::Destroy(em->object());
  // One row gives its colour in hex and the other as an array of four numbers. The second has
  // alpha 0 and must match no pixel, not even an empty one.
  auto made = Build(R"({"objects": [
    {"name": "Players", "components": [{"type": "PlayerManager", "lvlTexture": ["levels/one_red.png"],
      "playerPrefabs": [{"color": "#FF0000", "prefab": "units/probe_a.json"}, {"color": [1, 0, 0, 0], "prefab": "units/probe_b.json"}]}]},
    {"name": "Enemies", "components": [{"type": "EnemyManager", "lvlTexture": ["levels/one_red.png"]}]}]})");
  Scene::Awaken(made, true);
  Place(2);
  ASSERT_EQ(Probes("a").size(), 1u) << "the red pixel of levels/one_red.png";
  EXPECT_TRUE(Probes("b").empty()) << "the empty pixel matched a row with alpha 0";
  // The half-width rule gives -2 / 2 + 0 * 1.2 = -1 for column 0 of a picture two pixels wide.
  EXPECT_NEAR(Probes("a")[0].position.x, -1.0f, 1e-5f);
}

TEST_F(LevelContentTest, AnAnimalLevelWithoutAnimalsNamesTheLevelAndPicture) {
  const Picture* p = Draw({"r"}, {{'r', {255, 0, 0, 255}}});
  em->lvlTexture = {p};
  // The enemy table is complete, so the missing animal templates are the one thing left to
  // complain about on level 10, a multiple of 5.
  em->enemyPrefabs = {{ColorOf({255, 0, 0, 255}), Ref<SceneObject>(Template("units/soldier.json"))}};
  GameController::Level = 10;
  try {
    // Placement happens in the first frame, so the error comes out of Frames and not out of the
    // assignments above.
    Frames(1);
    FAIL() << "level 10 placed without animal templates";
  } catch (const ContentError& e) {
    std::string msg = e.what();
    for (const char* m : {"EnemyManager", "'Enemies'", "level 10", "animalPrefabs", p->name().c_str()})
      EXPECT_NE(msg.find(m), std::string::npos) << m << " not in: " << msg;
  }
}

TEST_F(LevelContentTest, OtherLevelsNeedNoAnimals) {
  const Picture* p = Draw({"r"}, {{'r', {255, 0, 0, 255}}});
  em->lvlTexture = {p};
  em->enemyPrefabs = {{ColorOf({255, 0, 0, 255}), Ref<SceneObject>(Template("units/soldier.json"))}};
  // Level 9 is no multiple of 5, so the empty animal list is not needed and the soldier is placed
  // as usual.
  Place(9);
  EXPECT_EQ(em->enemyList.size(), 1u);
}

TEST_F(LevelContentTest, AManagerMadeWithoutPicturesPlacesNothing) {
  // An empty picture list is an error when it comes from JSON, but a manager set up in code has to
  // accept it and leave its current picture null.
  pm->lvlTexture.clear();
  em->lvlTexture.clear();
  EXPECT_NO_THROW(Place(5));
  EXPECT_TRUE(pm->playerList.empty());
  EXPECT_EQ(pm->currLvlTexture, nullptr);
  EXPECT_TRUE(em->enemyList.empty());
}

}  // namespace

}  // namespace volley
