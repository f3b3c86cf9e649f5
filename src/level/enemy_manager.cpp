/*
 * Builds the current level's units from a picture, with matched pixels marking where they stand.
 * BeforeFirstFrame picks the picture, checks the level budget, spawns, then sorts and numbers the
 * enemy and animal lists. On ordinary levels a matched pixel places its colour row's prefab under
 * this node; on animal levels it places a randomly drawn animal at the root instead.
 */
#include "level/enemy_manager.h"

#include "flow/game_controller.h"
#include "level/formation.h"
#include "level/level_errors.h"
#include "platform/core/fields.h"
#include "platform/core/picture.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

VOLLEY_REGISTER(EnemyManager) {
  t.Field("lvlTexture", &EnemyManager::lvlTexture);
  t.Field("enemyPrefabs", &EnemyManager::enemyPrefabs);
  t.Field("animalPrefabs", &EnemyManager::animalPrefabs);
}

// animalPrefabs is not checked here, since only animal levels need it; EnemyTile checks it at the
// moment of use.
void EnemyManager::Validate(FieldErrors& errors) const {
  if (lvlTexture.empty()) errors.Fail("lvlTexture", "at least one enemy picture, such as \"levels/01_enemies.png\"");
  for (size_t i = 0; i < enemyPrefabs.size(); i++)
    if (!enemyPrefabs[i].prefab.raw())
      errors.Fail("enemyPrefabs", "a prefab template in row " + std::to_string(i) + " of the colour table");
  level_errors::CheckPictures("lvlTexture", lvlTexture, enemyPrefabs, "enemies", errors);
}

void EnemyManager::BeforeFirstFrame() {
  GC = GameController::Ins();
  int level = GameController::Level;
  currLvlTexture = level_errors::PickPicture(*this, "lvlTexture", lvlTexture, level);
  level_errors::CheckLevelBudget(*this, level);
  // Without a picture nothing spawns, but the lists are still sorted and numbered.
  if (currLvlTexture) EnemySpawn();
  GetTargetPlayer();
  AnimalGetTargetPlayer();
}

void EnemyManager::EnemySpawn() {
  formation::VisitPixels(currLvlTexture->width(), currLvlTexture->height(), [this](int x, int y) { EnemyTile(x, y); });
}

void EnemyManager::EnemyTile(int x, int y) {
  Color pixel = currLvlTexture->GetPixel(x, y);
  // Only an alpha of exactly zero means an empty tile; a faint pixel still goes on to colour
  // matching.
  if (pixel.a == 0.0f) return;
  int level = GameController::Level;
  // The loop does not stop at a match, so two rows matching the same pixel would each place a unit
  // there.
  for (const ColorToPrefab& row : enemyPrefabs) {
    if (!formation::Matches(pixel, row.color)) continue;
    Vector3 at =
        formation::EnemyTilePosition(currLvlTexture->width(), currLvlTexture->height(), x, y, offsetAxis, enemyCenter);
    Quaternion facing = Quaternion::Euler(0, 180, 0);
    if (!formation::IsAnimalLevel(level)) {
      Scene::Instantiate(level_errors::RequirePrefab(*this, "enemyPrefabs", row, level), at, facing, node());
      continue;
    }
    if (animalPrefabs.empty())
      level_errors::Fail(*this, level,
                         "an animal level (every fifth) needs at least one template in field 'animalPrefabs', which "
                         "is empty; picture " +
                             currLvlTexture->name());
    // At the root, so the rider finds its animal on its own root object.
    int pick = Random::Range(0, static_cast<int>(animalPrefabs.size()));
    // The draw serves as an index, so it has to stay below the list's size. Each matched pixel
    // makes its own draw, so the order of visiting pixels decides which animal stands where.
    const Animal* animal = animalPrefabs[static_cast<size_t>(pick)].get();
    if (!animal)
      level_errors::Fail(*this, level,
                         "field 'animalPrefabs' entry " + std::to_string(pick) +
                             " names no animal template; expected a template such as \"units/animal_horse.json\"");
    // Relies on Fail above not returning, since it calls through animal.
    Scene::Instantiate(animal->object(), at, facing, nullptr);
  }
}

void EnemyManager::EnemyListSort() { formation::Sort(enemyList); }

void EnemyManager::AnimalListSort() { formation::Sort(animalList); }

void EnemyManager::GetTargetPlayer() {
  // Sorting must come first, because the numbers are positions in the sorted list: the first enemy
  // gets 0. They go stale if the list changes or is sorted again without renumbering.
  EnemyListSort();
  for (size_t i = 0; i < enemyList.size(); i++) {
    enemyList[i]->targetIdx = static_cast<int>(i);
    enemyList[i]->prvIdx = static_cast<int>(i);
  }
}

// Animals are numbered from 0 on their own, so an enemy and an animal can hold the same index.
void EnemyManager::AnimalGetTargetPlayer() {
  AnimalListSort();
  for (size_t i = 0; i < animalList.size(); i++) {
    animalList[i]->targetIdx = static_cast<int>(i);
    animalList[i]->prvIdx = static_cast<int>(i);
  }
}

}  // namespace volley
