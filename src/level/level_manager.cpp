/*
 * Dresses the field on the first frame: perhaps a bomb, then the navigation mesh, then the castle,
 * the ground colour and the ambience. The level number picks the last three by wrapping around
 * their lists, while random values decide the bomb and where it lands. Empty lists, a missing bomb
 * template and a missing main camera are logged and their step is skipped, but a castle entry
 * without a template throws.
 */
#include "level/level_manager.h"

#include "flow/game_controller.h"
#include "level/formation.h"
#include "level/level_errors.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace volley {

VOLLEY_REGISTER(LevelManager) {
  t.Field("castles", &LevelManager::castles);
  t.Field("groundColors", &LevelManager::groundColors);
  t.Field("groundRend", &LevelManager::groundRend);
  t.Field("navMesh", &LevelManager::navMesh);
  t.Field("bomb", &LevelManager::bomb);
}

// One castle and one colour are enough for any level, because the level number wraps around each
// list.
void LevelManager::Validate(FieldErrors& errors) const {
  if (castles.empty()) errors.Fail("castles", "at least one castle template, such as \"units/castle_keep.json\"");
  for (size_t i = 0; i < castles.size(); i++)
    if (!castles[i].raw()) errors.Fail("castles", "a castle template in entry " + std::to_string(i));
  if (groundColors.empty()) errors.Fail("groundColors", "at least one ground colour, such as \"#B8D8A0\"");
  if (!groundRend.raw()) errors.Fail("groundRend", "the ground object with a renderer");
  if (!navMesh.raw()) errors.Fail("navMesh", "an object with a NavMeshSurface");
  if (!bomb.raw()) errors.Fail("bomb", "the bomb template, such as \"units/bomb.json\"");
}

void LevelManager::BeforeFirstFrame() { Dress(Random::value()); }

// u feeds only the decision to drop a bomb; the bomb's position draws its own random values later.
void LevelManager::Dress(float u) {
  int level = GameController::Level;
  if (DropsBomb(u)) SpawnBomb();
  // The bomb already stands, the castle not yet: enemies walk around the
  // bomb, and the castle behind the archers stays off the enemies' mesh.
  if (NavMeshSurface* surface = navMesh.get()) surface->BuildNavMesh();

  // The scene's own manager is checked at load; one made in code may be bare.
  if (castles.empty()) {
    level_errors::Report(*this, level, "field 'castles' lists no castle; expected at least one, so none is placed");
  } else {
    // With 3 castles, level 3 takes index 2 and level 4 starts again at index 0.
    size_t index = formation::LevelIndex(level, castles.size());
    const SceneObject* castle = castles[index].get();
    // Throwing here leaves the mesh built, but the ground colour and ambience unset.
    if (!castle)
      level_errors::Fail(*this, level,
                         "field 'castles' entry " + std::to_string(index) + " names no template; expected a castle");
    SceneObject* placed = Scene::Instantiate(castle, castle->node()->position(), castle->node()->rotation());
    placed->node()->SetParent(node(), true);
  }

  SetGroundColor();
  SetAmbience();
}

void LevelManager::SetAmbience() {
  // One field sound per group of levels, turning with the castles.
  static const char* const kAmbiences[] = {"ambience_meadow", "ambience_forest", "ambience_snow"};
  // The array's own size is the divisor, so adding a name extends the cycle without another
  // change; with three names, level 4 plays the first one again.
  Audio::SetAmbience(kAmbiences[formation::LevelIndex(GameController::Level, std::size(kAmbiences))]);
}

void LevelManager::SpawnBomb() {
  const SceneObject* original = bomb.get();
  if (!original) {
    level_errors::Report(*this, GameController::Level,
                         "field 'bomb' names no template; expected \"units/bomb.json\", so no bomb falls");
    return;
  }
  // The template and the camera are both checked before anything is instantiated, so a skipped
  // bomb leaves no object behind.
  Camera* cam = Camera::main();
  if (!cam) {
    level_errors::Report(*this, GameController::Level, "a bomb is aimed by the main camera, and the scene has none");
    return;
  }
  SceneObject* placed = Scene::Instantiate(original, original->node()->position(), original->node()->rotation());
  float a = Random::value();
  float b = Random::value();
  Vector3 p = cam->ViewportToWorldPoint({a, b, 10});
  // The height comes from the placed template: a camera point with x 2 and y 7 and a template
  // height of 5 put the bomb at (2, 5, 7).
  Vector3 keep = placed->node()->position();
  // The camera point's height becomes the bomb's depth on the field.
  placed->node()->SetPosition({p.x, keep.y, p.y});
}

void LevelManager::SetGroundColor() {
  if (groundColors.empty()) {
    level_errors::Report(*this, GameController::Level,
                         "field 'groundColors' lists no colour; the ground keeps its own");
    return;
  }
  size_t index = formation::LevelIndex(GameController::Level, groundColors.size());
  // A missing renderer is passed over without a message, and the ground keeps its colour.
  if (Renderer* r = groundRend.get()) r->material()->SetColor(groundColors[index]);
}

}  // namespace volley
