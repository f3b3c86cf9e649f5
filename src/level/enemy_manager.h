// Places the soldiers (or, every fifth level, the animals with their riders)
// of the level's picture and keeps the living ones.
#pragma once

#include <vector>

#include "flow/singleton.h"
#include "level/color_to_prefab.h"

namespace volley {

class Enemy;
class Picture;
class Animal;
class GameController;

class EnemyManager : public Singleton<EnemyManager> {
  VOLLEY_COMPONENT(EnemyManager)

 public:
  // Living soldiers, riders included; each adds and removes itself.
  std::vector<Enemy*> enemyList;
  GameController* GC = nullptr;
  std::vector<const Picture*> lvlTexture;
  const Picture* currLvlTexture = nullptr;
  std::vector<ColorToPrefab> enemyPrefabs;
  // Animal templates for every fifth level, each carrying its rider.
  std::vector<Ref<Animal>> animalPrefabs;

  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

  // Formation order, then each unit's place in it as its first target.
  void GetTargetPlayer();
  void AnimalGetTargetPlayer();

 private:
  void EnemySpawn();
  void EnemyTile(int x, int y);
  void EnemyListSort();
  void AnimalListSort();

  Vector3 enemyCenter{0, 0, 40};
  float offsetAxis = 1.2f;

 public:
  // Living animals; each adds and removes itself.
  std::vector<Animal*> animalList;
};

}  // namespace volley
