// Shared by the level tests: a probe that records where units are created,
// level pictures drawn as text, and an engine on the level fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/picture.h"
#include "support/engine_fixture.h"

namespace volley {

class PlayerManager;
class EnemyManager;
class LevelManager;

class PlacementProbe : public Component {
  VOLLEY_COMPONENT(PlacementProbe)
 public:
  std::string label;
  void Create() override;

  struct Made {
    std::string label;
    Vector3 position;
    SceneObject* object;
  };
  // Every probe created in the live scene, in creation order.
  static std::vector<Made>& made();
};

using Rgba = std::array<uint8_t, 4>;

// The colour a pixel of these bytes reads as.
inline Color ColorOf(Rgba c) { return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f}; }

class LevelTest : public EngineTest {
 protected:
  EngineOptions Options() override;
  void SetUp() override;
  void TearDown() override;

  // Rows top first, as the picture looks; '.' is a transparent pixel.
  // Written as a PNG and read back, so the picture goes through libpng.
  const Picture* Draw(const std::vector<std::string>& rowsTopFirst, const std::map<char, Rgba>& palette);
  SceneObject* Template(const std::string& file);
  std::vector<PlacementProbe::Made> Probes(const std::string& label) const;

  // The three managers with pictures and lists that place nothing, then the
  // controller, which takes them at its creation as in the game. Tests fill
  // in what they need before Place().
  void BuildManagers();
  // Destroys every root object (managers, controller, placed animals) and
  // builds the managers again.
  void Rebuild();
  // Sets the level and runs the first frame, where the managers act.
  void Place(int level);

  PlayerManager* pm = nullptr;
  EnemyManager* em = nullptr;
  LevelManager* lm = nullptr;

  std::string pictureDir;
  std::deque<Picture> pictures;
};

}  // namespace volley
