/*
 * Drives one level from load to ending: Create reads the stored level and settings, the first
 * press off the interface begins play, and a win or a loss counts only while play is on. Each
 * change of state goes through SetState and then PanelControl, in that order, because the panel is
 * chosen from the state. State, Level and Vibration are static, so they outlast a scene load until
 * StartingGame sets them again. A win writes the next level to the store, which is how the reload
 * in Retry moves on.
 */
#include "flow/game_controller.h"

#include <limits>

#include "flow/analytics_manager.h"
#include "flow/arrow_pool.h"
#include "flow/canvas_controller.h"
#include "flow/haptics.h"
#include "level/enemy_manager.h"
#include "level/level_manager.h"
#include "level/player_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/render/material.h"
#include "shooting/draw_manager.h"
#include "shooting/player.h"
#include "units/enemy.h"
#include "util/a.h"

namespace volley {

GameState GameController::State = GameState::STARTING;
int GameController::Level = 1;
bool GameController::Vibration = true;
const DataDefaults GameController::Datas = {
    {Data::Level, DataValue(1)},
    {Data::Vibration, DataValue(true)},
    {Data::FirstLaunch, DataValue(true)},
};
// The level reached only goes up on disk, whatever another copy of the game
// or a reset of the data folder does meanwhile.
[[maybe_unused]] static const bool kLevelOnlyRises = Store::KeepHighest(DataKey(Data::Level));

// The pointer only picks this overload by enum type and is never read, so null will do.
const std::vector<std::pair<const char*, GameState>>& EnumNames(GameState*) {
  static const std::vector<std::pair<const char*, GameState>> names = {{"STARTING", GameState::STARTING},
                                                                       {"PLAYING", GameState::PLAYING},
                                                                       {"COMPLETE", GameState::COMPLETE},
                                                                       {"GAMEOVER", GameState::GAMEOVER},
                                                                       {"SETTINGS", GameState::SETTINGS}};
  return names;
}

const char* GameStateName(GameState s) {
  for (auto& [n, v] : EnumNames(static_cast<GameState*>(nullptr)))
    if (v == s) return n;
  return "?";
}

namespace {
// Tests nothing, so a second call for the same state repeats the trace event and the sound;
// LevelComplete and GameOver check the current state first. STARTING and SETTINGS are silent.
void SetState(GameState s) {
  GameController::State = s;
  Trace::Event("state", {{"state", GameStateName(s)}, {"level", GameController::Level}});
  switch (s) {
    case GameState::PLAYING:
      Audio::Play("start");
      break;
    case GameState::COMPLETE:
      Audio::Play("level_complete");
      break;
    case GameState::GAMEOVER:
      Audio::Play("level_failed");
      break;
    default:
      break;
  }
}
}  // namespace

VOLLEY_REGISTER(GameController) {
  t.Field("haptics", &GameController::haptics);
  t.Field("EM", &GameController::EM);
  t.Field("PM", &GameController::PM);
  t.Field("DM", &GameController::DM);
  t.Field("LM", &GameController::LM);
  t.Field("AM", &GameController::AM);
  t.Field("AP", &GameController::AP);
  t.Field("hitParticle", &GameController::hitParticle);
  t.Field("animalDeadMat", &GameController::animalDeadMat);
  t.Method("Retry", &GameController::Retry);
  // Ahead of components with a higher order, such as AimMarkers at 50, so they see the state this
  // frame's press set.
  t.ExecutionOrder(-100);
}

// EM, PM, DM and LM are not demanded, since StartingGame fills them itself; both endings use
// haptics with no null test.
void GameController::Validate(FieldErrors& errors) const {
  if (!haptics) errors.Fail("haptics", "an object with a Haptics component");
  if (!AM) errors.Fail("AM", "an object with an AnalyticsManager component");
  if (!AP) errors.Fail("AP", "an object with an ArrowPool component");
  if (!hitParticle) errors.Fail("hitParticle", "a hit effect template");
}

// SetVibration must come first: StartingGame clears FirstLaunch, and after that a first launch
// cannot be told from a later one.
void GameController::Create() {
  SetVibration();
  StartingGame();
}

// A first launch stores false here, which overrides the default of true in Datas.
void GameController::SetVibration() {
  if (A::GetData<bool>(Data::FirstLaunch)) A::SetData(Data::Vibration, false);
}

void GameController::StartingGame() {
  EM = Singleton<EnemyManager>::Ins();
  PM = Singleton<PlayerManager>::Ins();
  DM = Singleton<DrawManager>::Ins();
  LM = Singleton<LevelManager>::Ins();
  CC = Singleton<CanvasController>::Ins();
  Time::SetTargetFrameRate(60);
  // Read before the state event so the trace names the level being loaded.
  Level = A::GetData<int>(Data::Level);
  SetState(GameState::STARTING);
  CC->PanelControl();
  Vibration = A::GetData<bool>(Data::Vibration);
  if (A::GetData<bool>(Data::FirstLaunch)) A::SetData(Data::FirstLaunch, false);
}

void GameController::BeforeFirstFrame() { AnalyticsManager::GameStarted(Level); }

void GameController::EveryFrame() {
  if (IsStarting() && Input::PointerDown() && !A::IsOverUI()) PlayingGame();
  if (Input::KeyPressed(Key::R)) Retry();
}

void GameController::PlayingGame() {
  SetState(GameState::PLAYING);
  CC->PanelControl();
}

// A call after the state has left PLAYING does nothing, so a level is won once. Level keeps the
// number just won while the store gets the next one: winning level 4 stores 5, for StartingGame to
// read after a reload.
void GameController::LevelComplete() {
  if (!IsPlaying()) return;
  AnalyticsManager::GameFinished(true, Level);
  // Victory may not change the list, but a copy keeps the walk safe if it does.
  std::vector<Player*> archers = PM->playerList;
  for (Player* p : archers) p->Victory();
  haptics->SuccessVibration(3);
  SetState(GameState::COMPLETE);
  CC->PanelControl();
  // A hand-edited store can hold the largest integer; the next level never wraps to a negative one.
  A::SetData(Data::Level, Level < std::numeric_limits<int>::max() ? Level + 1 : Level);
}

// The stored level is not touched, so a reload plays the same one again.
void GameController::GameOver() {
  if (!IsPlaying()) return;
  AnalyticsManager::GameFinished(false, Level);
  std::vector<Enemy*> enemies = EM->enemyList;
  for (Enemy* e : enemies) e->Victory();
  haptics->HapticVibrate(2);
  SetState(GameState::GAMEOVER);
  CC->PanelControl();
}

void GameController::HitParticle(Vector3 p) {
  SceneObject* copy = Scene::Instantiate(hitParticle.get());
  copy->node()->SetPosition(p);
}

// State is unchanged here; it returns to STARTING when StartingGame next runs.
void GameController::Retry() {
  Trace::Event("retry", {{"level", Level}});
  Scene::RequestLoad(0);
}

}  // namespace volley
