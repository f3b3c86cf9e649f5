#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/game_controller.h"
#include "flow_fixture.h"
#include "level/enemy_manager.h"
#include "level/level_manager.h"
#include "level/player_manager.h"
#include "platform/core/store.h"
#include "platform/interface/canvas.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "shooting/player.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

struct ScreenSize {
  int width, height;
};

// Where the shipped camera puts every shipped level on phone and tablet
// screens, from the game's own 9:16 to today's tall phones and a tablet held
// either way.
class SceneFramingTest : public FlowTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.contentDir = ShippedContentPath();
    o.screenWidth = GetParam().width;
    o.screenHeight = GetParam().height;
    return o;
  }

  // The world bounds of every renderer under `obj`, skipping objects named `skip`.
  static Bounds RenderBounds(SceneObject* obj, const std::string& skip = "") {
    Bounds b;
    bool any = false;
    for (Renderer* r : obj->GetComponentsInChildren<Renderer>()) {
      bool skipped = false;
      for (Node* n = r->node(); n && !skip.empty(); n = n->parent())
        if (n->object()->name == skip) skipped = true;
      if (skipped || !r->enabled()) continue;
      Bounds rb = r->bounds();
      if (!any) {
        b = rb;
        any = true;
      } else {
        b.Encapsulate(rb);
      }
    }
    return b;
  }

  struct Span {
    float heightPx;
    ScreenRect rect;  // every corner of the bounds
  };
  // A unit's standing height is the projected vertical through its middle,
  // so a box seen from above does not count its top face as height.
  static Span Project(const Bounds& b) {
    Camera* cam = Camera::main();
    Vector3 c = b.center, e = b.extents;
    Vector3 foot = cam->WorldToScreenPoint({c.x, c.y - e.y, c.z});
    Vector3 head = cam->WorldToScreenPoint({c.x, c.y + e.y, c.z});
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 8; i++) {
      Vector3 p{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)};
      Vector3 s = cam->WorldToScreenPoint(p);
      EXPECT_GT(s.z, cam->nearClipPlane);
      x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
    }
    return {head.y - foot.y, {x0, y0, x1 - x0, y1 - y0}};
  }

  static bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
};

TEST_P(SceneFramingTest, EveryLevelStartsWithUnitsLargeClearOfTheInterfaceAndTheCastleInView) {
  Launch();
  int levels = static_cast<int>(PlayerManager::Ins()->lvlTexture.size());
  ASSERT_GE(levels, 20);
  const auto kScreenW = static_cast<float>(GetParam().width), kScreenH = static_cast<float>(GetParam().height);
  // Sizes are asked of the 9:16 stage as it fits on this screen.
  const float stage = std::min(kScreenW / 1080, kScreenH / 1920);
  for (int level = 1; level <= levels; level++) {
    SCOPED_TRACE("level " + std::to_string(level));
    Store::SetInt("Level", level);
    Launch();
    Play();
    Frames(1);
    ASSERT_EQ(GameController::Level, level);
    // The interface shown during play.
    std::vector<std::pair<std::string, ScreenRect>> hud;
    for (const char* path : {"Canvas/LevelLabel", "Canvas/Settings", "Canvas/Sound", "Canvas/PanelHUD/Hint"}) {
      SceneObject* o = Obj(path);
      ASSERT_NE(o, nullptr) << path;
      hud.emplace_back(path, o->GetComponent<InterfaceRect>()->screenRect());
    }
    ScreenRect label = hud[0].second;

    float lowestArcher = 1e9f, archerTop = 0;
    for (Player* p : PlayerManager::Ins()->playerList) {
      Span s = Project(RenderBounds(p->object()));
      EXPECT_GE(s.heightPx, 90 * stage) << "archer at " << p->node()->position().x << ", " << p->node()->position().z;
      EXPECT_GE(s.rect.x, 0);
      EXPECT_LE(s.rect.x + s.rect.width, kScreenW);
      lowestArcher = std::min(lowestArcher, s.rect.y);
      archerTop = std::max(archerTop, s.rect.y + s.rect.height);
      for (auto& [name, r] : hud) EXPECT_FALSE(Overlaps(s.rect, r)) << "an archer under " << name;
    }
    // The riders sit on the animals; each mount with its rider is one shape.
    std::vector<SceneObject*> enemies;
    for (Animal* a : EnemyManager::Ins()->animalList) enemies.push_back(a->object());
    if (enemies.empty())
      for (Enemy* e : EnemyManager::Ins()->enemyList) enemies.push_back(e->object());
    ASSERT_FALSE(enemies.empty());
    float nearestEnemy = 1e9f;
    for (SceneObject* e : enemies) {
      Span s = Project(RenderBounds(e));
      EXPECT_GE(s.heightPx, 45 * stage) << e->name << " at " << e->node()->position().x << ", "
                                        << e->node()->position().z;
      EXPECT_GE(s.rect.x, 0) << e->name;
      EXPECT_LE(s.rect.x + s.rect.width, kScreenW) << e->name;
      EXPECT_LT(s.rect.y + s.rect.height, label.y) << e->name << " reaches the level label";
      nearestEnemy = std::min(nearestEnemy, s.rect.y);
      for (auto& [name, r] : hud) EXPECT_FALSE(Overlaps(s.rect, r)) << e->name << " under " << name;
    }
    // The castle, without the dressing around the field, stands wholly on
    // the screen and below the label.
    SceneObject* castle = nullptr;
    for (Node* n : LevelManager::Ins()->node()->children()) castle = n->object();
    ASSERT_NE(castle, nullptr);
    Span c = Project(RenderBounds(castle, "Surroundings"));
    EXPECT_GE(c.rect.x, 0);
    EXPECT_LE(c.rect.x + c.rect.width, kScreenW);
    EXPECT_GE(c.rect.y, 0);
    EXPECT_LT(c.rect.y + c.rect.height, label.y) << castle->name << " reaches the level label";
    // No wide empty band: the archers stand low, the enemies begin less than
    // half a screen above them.
    EXPECT_LT(lowestArcher, kScreenH * 0.25f);
    EXPECT_LT(nearestEnemy - archerTop, kScreenH * 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(PhonesAndTablets, SceneFramingTest,
                         ::testing::Values(ScreenSize{1080, 1920}, ScreenSize{1080, 2400}, ScreenSize{1170, 2532},
                                           ScreenSize{1440, 3200}, ScreenSize{1536, 2048}, ScreenSize{2048, 1536}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

}  // namespace volley
