// What the player sees of every kill: a burst on the body on the frame it
// dies, a rising "+1" over fallen enemies, a bigger burst and a camera punch
// for the kill that wins the level, and for an explosion a blast of flash,
// smoke and debris with a short shake. It also counts the level's kills and
// loosed arrows for the completion panel. Its effects are made once, before
// the first frame, and used in turn; the camera moves only through its
// draw offset, so aiming and the trace never see it.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class BurstEffect;
class PlusPointScript;

class PlayFeedback : public Component {
  VOLLEY_COMPONENT(PlayFeedback)
 public:
  Ref<SceneObject> hitBurst;    // template with a BurstEffect, one per kill
  Ref<SceneObject> blastBurst;  // template with a BurstEffect, one per explosion
  int hitCount = 12;            // kills that can burst at once
  int blastCount = 3;
  float lastKillSize = 2;  // the winning kill's burst, times a normal one
  float punch = 1.2f;      // units the picture jumps toward the field on the winning kill
  float punchTime = 0.4f;
  float shake = 0.35f;  // units the picture shakes at an explosion
  float shakeTime = 0.35f;
  std::string riseText = "+1";

  void Create() override;
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  // A unit died at `at` (its feet), from an arrow, a blade or a blast.
  // Enemies and animals count as kills; archers only burst.
  static void Kill(Vector3 at, bool enemySide);
  static void Explosion(Vector3 at);
  static void ArrowLoosed();
  // The scene's feedback, or none.
  static PlayFeedback* current();

  int kills() const { return kills_; }
  int arrows() const { return arrows_; }
  // For tests: the bursts playing now.
  void PlayingBursts(std::vector<const BurstEffect*>& out) const;
  Vector3 cameraOffset() const { return offset_; }

 private:
  BurstEffect* Next(std::vector<BurstEffect*>& pool, size_t& cursor);
  void MakePool(const Ref<SceneObject>& from, int count, std::vector<BurstEffect*>& pool);

  std::vector<BurstEffect*> hits_;
  std::vector<BurstEffect*> blasts_;
  size_t hitCursor_ = 0;
  size_t blastCursor_ = 0;
  Ref<PlusPointScript> plus_;
  int kills_ = 0;
  int arrows_ = 0;
  float punchLeft_ = 0;
  float shakeLeft_ = 0;
  float shakeAge_ = 0;
  bool wasPlaying_ = false;
  Vector3 offset_;
};

}  // namespace volley
