// Dresses the level before play: maybe a bomb, the navigation mesh, the
// level's castle and the ground colour.
#pragma once

#include <vector>

#include "flow/singleton.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace volley {

class Renderer;
class NavMeshSurface;

class LevelManager : public Singleton<LevelManager> {
  VOLLEY_COMPONENT(LevelManager)

 public:
  std::vector<Ref<SceneObject>> castles;
  std::vector<Color> groundColors;
  Ref<Renderer> groundRend;
  Ref<NavMeshSurface> navMesh;
  Ref<SceneObject> bomb;

  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

  // The whole dressing with the bomb draw `u` given (BeforeFirstFrame draws it).
  void Dress(float u);
  // Strictly above 0.7: about three levels in ten.
  static bool DropsBomb(float u) { return u > 0.7f; }

 private:
  void SpawnBomb();
  void SetGroundColor();
  void SetAmbience();
};

}  // namespace volley
