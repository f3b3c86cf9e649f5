// Places the archers of the level's picture and keeps the living ones.
#pragma once

#include <vector>

#include "flow/singleton.h"
#include "level/color_to_prefab.h"
#include "platform/core/math.h"

namespace volley {

class Picture;
class Player;

class PlayerManager : public Singleton<PlayerManager> {
  VOLLEY_COMPONENT(PlayerManager)

 public:
  // The living archers, in formation order once placed; each archer adds
  // and removes itself.
  std::vector<Player*> playerList;
  std::vector<const Picture*> lvlTexture;
  const Picture* currLvlTexture = nullptr;
  std::vector<ColorToPrefab> playerPrefabs;

  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

  // Index in playerList of the archer nearest `p` (three dimensions; ties
  // to the lower index), or -1 when none is left.
  int NearestIdx(Vector3 p) const;

 private:
  void PlayerSpawn();
  void PlayerTile(int x, int y);
  void PlayerListSort();

  float offsetAxis = 1.2f;
};

}  // namespace volley
