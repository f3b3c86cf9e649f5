// A bot that plays through the game's own input path: it taps to start,
// waits until every archer holds an arrow, draws a path across the enemies
// nearest the archers, and taps the completion or failure panel's button
// to go on. It only feeds pointer events; it never calls the game.
//
// Two players. The expert zigzags through the front band of enemies where
// they will be when the arrows come down. The novice plays as a first-time
// player would: half a second after its archers are armed it draws one
// straight stroke, as many units long as it has archers, across the
// nearest group's way through the group's centre as it stands, with aim
// noise of 0.8 units (one standard deviation); its first volley has no
// lead, and after each volley it adds half of the miss it saw (where the
// group stood when the arrows came down, against where they came down) to
// its lead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Arrow;

struct LevelResult {
  int level = 0;
  std::string result;  // "won", "lost" or "timeout"
  long long frames = 0;
  int arrows = 0;
  int kills = 0;
};

class Autoplay {
 public:
  enum class Skill { Expert, Novice };
  static const char* SkillName(Skill s) { return s == Skill::Expert ? "expert" : "novice"; }

  // Stops after `levels` results (0: never). `seed` drives the novice's aim.
  explicit Autoplay(int levels, Skill skill = Skill::Expert, uint64_t seed = 0)
      : levels_(levels), skill_(skill), rng_(seed * 2654435761u + 1442695040888963407u) {}
  // Before each frame: look at the game and feed this frame's pointer events.
  void BeforeFrame();
  bool done() const { return levels_ > 0 && static_cast<int>(results_.size()) >= levels_; }
  const std::vector<LevelResult>& results() const { return results_; }
  std::string Summary() const;
  // For tests: the novice's lead as it stands.
  const Vector3& lead() const { return lead_; }

 private:
  enum class Phase { Start, WaitArmed, Drawing, WaitVolley, Ended, Tapping };
  void Press(Vector2 p);
  void Release(Vector2 p);
  bool FreeScreenPoint(Vector2& out) const;
  bool PlanPath();
  bool PlanStroke();
  bool ArcherReady();
  void WatchVolleys();
  float Gaussian();
  void CountArrowsAndKills();
  void EndLevel(const char* result);

  int levels_;
  Skill skill_;
  uint64_t rng_;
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
  // The novice's.
  struct Volley {
    std::vector<Ref<Arrow>> arrows;  // in the hands at the lift
    std::vector<Ref<Component>> group;
    bool seenFlying = false;
    long long firedAt = 0;
  };
  Vector3 lead_;
  std::vector<Volley> pending_;
  std::vector<Ref<Arrow>> stroked_;  // in hand at the last stroke, until loosed
  long long strokedAt_ = 0;
  int reactFrames_ = -1;               // counting down once armed
  std::vector<Ref<Component>> group_;  // the group the stroke is drawn across
};

}  // namespace volley
