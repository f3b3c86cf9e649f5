// A flat field with the game controller, the pool, a walkable mesh and the
// shipped unit templates; the tests place the units themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/content.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "shooting/player.h"
#include "support/engine_fixture.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

// A test places its units, sets agent speeds, builds the mesh, calls Play and then runs frames.
// Setting a speed to 0 before the first frame holds a unit in place while it still turns, chooses
// and strikes.
class UnitsTest : public EngineTest {
 protected:
  // No frame is run here, so the first Frames call in a test is also the first frame of the field.
  void SetUp() override {
    EngineTest::SetUp();
    Scene::SetSceneList({FixturePath("units/scenes/field.json")});
    Scene::Load(0);
  }

  GameController* GC() const { return GameController::Ins(); }
  // These are the managers' own lists, not copies. A death removes its unit at once and later ones
  // move down an index.
  std::vector<Player*>& Archers() const { return PlayerManager::Ins()->playerList; }
  std::vector<Enemy*>& Enemies() const { return EnemyManager::Ins()->enemyList; }
  std::vector<Animal*>& Animals() const { return EnemyManager::Ins()->animalList; }

  static SceneObject* Place(const std::string& templ, Vector3 at, const std::string& name,
                            Quaternion rot = Quaternion::Identity()) {
    // The template may be a shipped path such as units/soldier.json or a full path from
    // FixturePath.
    SceneObject* o = Scene::Instantiate(Content::LoadTemplate(templ), at, rot);
    o->name = name;
    return o;
  }
  // Facing -z, as the level places them.
  static Quaternion TowardArchers() { return Quaternion::Euler(0, 180, 0); }
  // Archers keep the default rotation and so look along +z, toward the units that come at them.
  Player* Archer(Vector3 at, const std::string& name) {
    return Place(FixturePath("shooting/units/archer_still.json"), at, name)->GetComponent<Player>();
  }
  Enemy* Soldier(Vector3 at, const std::string& name, const std::string& templ = "units/soldier.json") {
    return Place(templ, at, name, TowardArchers())->GetComponent<Enemy>();
  }
  Animal* Mount(Vector3 at, const std::string& name, const std::string& templ = "units/animal_horse.json") {
    return Place(templ, at, name, TowardArchers())->GetComponent<Animal>();
  }
  // The scene has to contain an object named Level with a NavMeshSurface on it.
  void BuildMesh() { Scene::Find("Level")->GetComponent<NavMeshSurface>()->BuildNavMesh(); }
  void Play() { GC()->PlayingGame(); }
  void Frames(int n) { engine->RunFrames(n); }
  // Runs frames until `done` holds; false if it never did within `limit`.
  bool FramesUntil(const std::function<bool()>& done, int limit = 1200) {
    for (int i = 0; i < limit; i++) {
      // Checked before each frame, so a condition that already holds costs no frames. With a limit
      // of 600 there are up to 600 frames, and the check after the loop covers the last one.
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
};

}  // namespace volley
