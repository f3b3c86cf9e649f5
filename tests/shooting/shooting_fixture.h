// The shooting fixture field: game controller, pool, drawing manager and
// the camera of the game, on the shipped content; units are placed by the
// tests themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flow/arrow_pool.h"
#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/content.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/render/camera.h"
#include "shooting/arrow.h"
#include "shooting/draw_manager.h"
#include "shooting/player.h"
#include "support/engine_fixture.h"

namespace volley {

class ShootingTest : public EngineTest {
 protected:
  void Launch() {
    Scene::SetSceneList({FixturePath("shooting/scenes/field.json")});
    Scene::Load(0);
  }
  GameController* GC() const { return GameController::Ins(); }
  DrawManager* DM() const { return DrawManager::Ins(); }
  ArrowPool* Pool() const { return GC()->AP.get(); }
  std::vector<Player*>& Archers() const { return PlayerManager::Ins()->playerList; }
  void StartPlay() { GC()->PlayingGame(); }
  // The field loaded, its first frame run and play started.
  void LaunchAndPlay() {
    Launch();
    Frames(1);
    StartPlay();
  }

  // A unit template from the fixtures, or from the shipped content.
  static SceneObject* Fixture(const std::string& file) {
    return Content::LoadTemplate(FixturePath("shooting/units/" + file));
  }
  static SceneObject* Place(const SceneObject* tmpl, Vector3 at, const std::string& name,
                            Quaternion rot = Quaternion::Identity()) {
    SceneObject* o = Scene::Instantiate(tmpl, at, rot);
    o->name = name;
    return o;
  }
  Player* PlaceArcher(Vector3 at, const std::string& name) {
    return Place(Fixture("archer_still.json"), at, name)->GetComponent<Player>();
  }

  // Screen pixels of a world point under the game's camera.
  static Vector2 ScreenOf(Vector3 world) {
    Vector3 s = Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  void Press(Vector2 p) {
    Input::FeedPointerDown(p);
    Frames(1);
  }
  void MoveHeld(Vector2 p, int frames = 1) {
    Input::FeedPointerMove(p);
    Frames(frames);
  }
  void Release(Vector2 p) {
    Input::FeedPointerUp(p);
    Frames(1);
  }
  // Physics runs only on whole 0.02 s steps; enough frames for any flight here.
  void FramesUntil(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit && !done(); i++) Frames(1);
  }
};

inline Vector3 JsonVec(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

}  // namespace volley
