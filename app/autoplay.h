// A bot that plays through the game's own input path: it taps to start,
// waits until every archer holds an arrow, draws a path across the enemies
// nearest the archers, and taps the completion or failure panel's button
// to go on. It only feeds pointer events; it never calls the game.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

struct LevelResult {
  int level = 0;
  std::string result;  // "won", "lost" or "timeout"
  long long frames = 0;
  int arrows = 0;
  int kills = 0;
};

class Autoplay {
 public:
  // Stops after `levels` results (0: never).
  explicit Autoplay(int levels) : levels_(levels) {}
  // Before each frame: look at the game and feed this frame's pointer events.
  void BeforeFrame();
  bool done() const { return levels_ > 0 && static_cast<int>(results_.size()) >= levels_; }
  const std::vector<LevelResult>& results() const { return results_; }
  std::string Summary() const;

 private:
  enum class Phase { Start, WaitArmed, Drawing, WaitVolley, Ended, Tapping };
  void Press(Vector2 p);
  void Release(Vector2 p);
  bool FreeScreenPoint(Vector2& out) const;
  bool PlanPath();
  void CountArrowsAndKills();
  void EndLevel(const char* result);

  int levels_;
  std::vector<LevelResult> results_;
  Phase phase_ = Phase::Start;
  int loadSeen_ = -1;
  long long levelStartFrame_ = 0;
  int waitFrames_ = 0;
  std::vector<Vector2> path_;
  size_t pathStep_ = 0;
  Vector2 tapAt_;
  // Per level.
  int level_ = 0;
  int startUnits_ = 0;
  int arrows_ = 0;
  std::vector<const void*> armed_;  // archers holding an arrow last frame
};
