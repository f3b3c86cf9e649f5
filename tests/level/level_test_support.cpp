/*
 * Builds a small level world for a test: SetUp starts the engine on the level fixtures, empties
 * the picture cache and the probe list, and has BuildManagers create the managers, panels and
 * controller. A test then fills in the managers' lists and calls Place, whose single frame lets
 * them act. Probes created on the way add themselves to a static list, which Probes filters by
 * label. That list outlives a scene, so SetUp, Rebuild and TearDown clear it.
 */
#include "level/level_test_support.h"

#include <filesystem>

#include "flow/canvas_controller.h"
#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/level_manager.h"
#include "level/player_manager.h"
#include "platform/core/content.h"
#include "platform/core/fields.h"
#include "platform/core/scene.h"

namespace volley {

VOLLEY_REGISTER(PlacementProbe) { t.Field("label", &PlacementProbe::label); }

// The position is stored by value, so a record keeps the place of creation even if the node moves
// later.
void PlacementProbe::Create() { made().push_back({label, node()->position(), object()}); }

std::vector<PlacementProbe::Made>& PlacementProbe::made() {
  static std::vector<Made> m;
  return m;
}

EngineOptions LevelTest::Options() {
  EngineOptions o = EngineTest::Options();
  o.contentDir = FixturePath("level");
  return o;
}

void LevelTest::SetUp() {
  EngineTest::SetUp();
  Assets<Picture>::Clear();
  PlacementProbe::made().clear();
  pictureDir = MakeTempDir("level-pictures");
  BuildManagers();
}

void LevelTest::BuildManagers() {
  const Picture* blank = Draw({"."}, {});
  pm = Scene::CreateObject("Players")->AddComponent<PlayerManager>();
  pm->lvlTexture = {blank};
  em = Scene::CreateObject("Enemies")->AddComponent<EnemyManager>();
  em->lvlTexture = {blank};
  lm = Scene::CreateObject("Level")->AddComponent<LevelManager>();
  lm->castles = {Ref<SceneObject>(Scene::templates().NewObject("BareCastle"))};
  lm->groundColors = {Color::White()};
  // The controller shows its menu panel at creation.
  auto* canvas = Scene::CreateObject("Canvas")->AddComponent<CanvasController>();
  for (Ref<SceneObject>* panel :
       {&canvas->PanelMenu, &canvas->PanelHUD, &canvas->PanelComplete, &canvas->PanelGameOver}) {
    SceneObject* o = Scene::CreateObject("Panel");
    o->node()->SetParent(canvas->node());
    *panel = Ref<SceneObject>(o);
  }
  // Comes last because the controller picks up the managers and shows a panel while it is being
  // created.
  GameController::Ins();
}

void LevelTest::Rebuild() {
  for (SceneObject* o : Scene::RootObjects()) Scene::Destroy(o);
  // The list is cleared after this frame, so probes created during it are dropped too.
  Frames(1);
  PlacementProbe::made().clear();
  BuildManagers();
}

void LevelTest::Place(int level) {
  GameController::Level = level;
  Frames(1);
}

void LevelTest::TearDown() {
  PlacementProbe::made().clear();
  Assets<Picture>::Clear();
  EngineTest::TearDown();
  std::error_code ec;
  // With the error_code overload a failed removal does not throw out of TearDown.
  std::filesystem::remove_all(pictureDir, ec);
}

const Picture* LevelTest::Draw(const std::vector<std::string>& rowsTopFirst, const std::map<char, Rgba>& palette) {
  int h = static_cast<int>(rowsTopFirst.size());
  int w = static_cast<int>(rowsTopFirst.at(0).size());
  std::vector<unsigned char> rgba;
  for (const std::string& row : rowsTopFirst) {
    EXPECT_EQ(static_cast<int>(row.size()), w) << "ragged test picture";
    for (char ch : row) {
      // A character without a palette entry makes at() throw, so a typing slip in a picture stops
      // the test.
      Rgba px = ch == '.' ? Rgba{0, 0, 0, 0} : palette.at(ch);
      rgba.insert(rgba.end(), px.begin(), px.end());
    }
  }
  std::string path = pictureDir + "/p" + std::to_string(pictures.size()) + ".png";
  EXPECT_TRUE(Picture::WritePng(path, w, h, rgba.data()));
  pictures.push_back(Picture::LoadPng(path, "p" + std::to_string(pictures.size()) + ".png"));
  // A deque does not move its elements on push_back, so pointers from earlier calls stay valid.
  return &pictures.back();
}

SceneObject* LevelTest::Template(const std::string& file) { return Content::LoadTemplate(file); }

std::vector<PlacementProbe::Made> LevelTest::Probes(const std::string& label) const {
  std::vector<PlacementProbe::Made> out;
  for (auto& m : PlacementProbe::made())
    if (m.label == label) out.push_back(m);
  return out;
}

}  // namespace volley
