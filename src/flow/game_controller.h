// The spine of the game: state, level number, vibration switch, the press
// that starts play, the two endings and the restart.
#pragma once

#include <utility>
#include <vector>

#include "flow/data.h"
#include "flow/singleton.h"
#include "platform/core/math.h"

namespace volley {

class CanvasController;
class Haptics;
class EnemyManager;
class PlayerManager;
class DrawManager;
class LevelManager;
class AnalyticsManager;
class ArrowPool;
class Material;

enum class GameState : int { STARTING = 0, PLAYING = 1, COMPLETE = 2, GAMEOVER = 3, SETTINGS = 4 };
const std::vector<std::pair<const char*, GameState>>& EnumNames(GameState*);
const char* GameStateName(GameState s);

class GameController : public Singleton<GameController> {
  VOLLEY_COMPONENT(GameController)

 public:
  // SetState pairs each change with a trace event and, for some states, a sound; a direct write
  // skips both and leaves the panel as it was.
  static GameState State;
  // The level in play. A win raises the stored number but not this one, which waits for
  // StartingGame to read it.
  static int Level;
  static bool Vibration;
  static const DataDefaults Datas;

  static bool IsStarting() { return State == GameState::STARTING; }
  static bool IsPlaying() { return State == GameState::PLAYING; }
  static bool IsCompleted() { return State == GameState::COMPLETE; }
  static bool IsGameOver() { return State == GameState::GAMEOVER; }

 private:
  // Filled by StartingGame and not a registered field, so scene data does not set it.
  Ref<CanvasController> CC;

 public:
  Ref<Haptics> haptics;
  // StartingGame replaces EM, PM, DM and LM with the singletons, whatever the scene set.
  Ref<EnemyManager> EM;
  Ref<PlayerManager> PM;
  Ref<DrawManager> DM;
  Ref<LevelManager> LM;
  Ref<AnalyticsManager> AM;
  Ref<ArrowPool> AP;
  Ref<SceneObject> hitParticle;
  // Validate does not ask for it, so it can be null.
  Material* animalDeadMat = nullptr;

  void Create() override;
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  void StartingGame();
  void PlayingGame();
  void LevelComplete();
  void GameOver();
  void HitParticle(Vector3 p);
  void Retry();

 private:
  void SetVibration();
};

}  // namespace volley
