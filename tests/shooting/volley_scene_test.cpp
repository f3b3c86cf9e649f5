// A volley on the game's own scene, driven by the pointer as a player would.
#include <gtest/gtest.h>

#include "shooting_fixture.h"

namespace {

class GameSceneVolley : public ShootingTest {
 protected:
  void LaunchGame() {
    Scene::Load(0);
    Frames(1);
  }
};

TEST_F(GameSceneVolley, EveryArcherShootsItsPointAndEveryArrowComesDown) {
  LaunchGame();
  size_t archers = Archers().size();
  ASSERT_GT(archers, 0u);
  // The first press only starts play.
  Press({540, 300});
  Release({540, 300});
  ASSERT_EQ(GameController::State, GameState::PLAYING);
  Vector3 from{-6, 0.05f, 14}, to{6, 0.05f, 18};
  Press(ScreenOf(from) + Vector2{-30, 0});
  for (int i = 0; i <= 20; i++) MoveHeld(ScreenOf(Vector3::Lerp(from, to, static_cast<float>(i) / 20)));
  Release(ScreenOf(to));
  ASSERT_EQ(TraceEvents("volley").size(), 1u);
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), archers);
  const std::vector<Vector3>& pts = DM()->drawList;
  for (size_t i = 0; i < fires.size(); i++) EXPECT_EQ(JsonVec(fires[i]["target"]), pts[i % pts.size()]) << i;

  Frames(240);
  std::vector<Json> launches = TraceEvents("arrow_launch");
  EXPECT_EQ(launches.size(), archers);
  size_t down = TraceEvents("arrow_land").size() + TraceEvents("hit").size();
  EXPECT_EQ(down, archers);
  for (const Json& l : TraceEvents("arrow_land"))
    EXPECT_LT(Vector3::Distance(JsonVec(l["position"]), JsonVec(l["target"])), 0.1f);
  // Everyone is armed again for the next volley.
  for (Player* p : Archers()) EXPECT_TRUE(p->currArrow) << p->name();
}

}  // namespace
