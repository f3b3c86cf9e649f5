/*
 * Reads the level's archer picture pixel by pixel and creates an archer from the template of each
 * matching colour row. BeforeFirstFrame drives it in a fixed order: choose the picture, check the
 * unit limits, place, then sort. Other code can then look up the closest living archer with
 * NearestIdx.
 */
#include "level/player_manager.h"

#include <limits>

#include "flow/game_controller.h"
#include "level/formation.h"
#include "level/level_errors.h"
#include "platform/core/fields.h"
#include "platform/core/picture.h"
#include "platform/core/scene.h"
#include "shooting/player.h"

namespace volley {

VOLLEY_REGISTER(PlayerManager) {
  t.Field("lvlTexture", &PlayerManager::lvlTexture);
  t.Field("playerPrefabs", &PlayerManager::playerPrefabs);
}

void PlayerManager::Validate(FieldErrors& errors) const {
  if (lvlTexture.empty()) errors.Fail("lvlTexture", "at least one archer picture, such as \"levels/01_archers.png\"");
  for (size_t i = 0; i < playerPrefabs.size(); i++)
    if (!playerPrefabs[i].prefab.raw())
      errors.Fail("playerPrefabs", "a prefab template in row " + std::to_string(i) + " of the colour table");
  level_errors::CheckPictures("lvlTexture", lvlTexture, playerPrefabs, "archers", errors);
}

void PlayerManager::BeforeFirstFrame() {
  currLvlTexture = level_errors::PickPicture(*this, "lvlTexture", lvlTexture, GameController::Level);
  // Must come before PlayerSpawn: it throws when the level places too many units, so no archer is
  // created for a level that is refused.
  level_errors::CheckLevelBudget(*this, GameController::Level);
  if (currLvlTexture) PlayerSpawn();
  PlayerListSort();
}

void PlayerManager::PlayerSpawn() {
  formation::VisitPixels(currLvlTexture->width(), currLvlTexture->height(), [this](int x, int y) { PlayerTile(x, y); });
}

void PlayerManager::PlayerTile(int x, int y) {
  Color pixel = currLvlTexture->GetPixel(x, y);
  if (pixel.a == 0.0f) return;
  // Goes through the whole table without stopping at a match, so two rows of the same colour put
  // two archers on one spot, just as CountPlacements counts them.
  for (const ColorToPrefab& row : playerPrefabs) {
    if (!formation::Matches(pixel, row.color)) continue;
    Vector3 at = formation::PlayerTilePosition(currLvlTexture->width(), x, y, offsetAxis);
    Scene::Instantiate(level_errors::RequirePrefab(*this, "playerPrefabs", row, GameController::Level), at,
                       Quaternion::Identity(), node());
  }
}

void PlayerManager::PlayerListSort() { formation::Sort(playerList); }

// The index holds only until playerList changes, and callers must test for -1 before using it.
int PlayerManager::NearestIdx(Vector3 p) const {
  float best = std::numeric_limits<float>::max();
  int result = -1;
  for (size_t i = 0; i < playerList.size(); i++) {
    float d = Vector3::Distance(p, playerList[i]->node()->position());
    // The strict comparison keeps the earlier archer on equal distances.
    if (d < best) {
      result = static_cast<int>(i);
      best = d;
    }
  }
  return result;
}

}  // namespace volley
