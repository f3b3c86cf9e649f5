// A one-shot effect built of plain meshes and moved by code with no random
// draw, so playing one never shifts the game's random sequence or the trace.
// Its children are its parts, told apart by name: "Flash" swells and fades,
// "Spark…" fly outward from `centre` and fall, "Smoke…" rise, spread and
// fade, "Ring" widens flat on the ground and fades.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Node;
class Renderer;

class BurstEffect : public Component {
  VOLLEY_COMPONENT(BurstEffect)
 public:
  float duration = 0.5f;       // seconds of game time
  Vector3 centre{0, 0.9f, 0};  // sparks fly away from here
  float flashTime = 0.4f;      // share of the duration the flash lasts
  float flashGrowth = 2;       // the flash's end size, times its rest size
  float sparkSpeed = 6;        // units per second
  float gravity = 12;          // units per second squared, on sparks
  float smokeRise = 1.5f;      // units per second
  float smokeGrowth = 2.5f;    // the smoke's end size, times its rest size
  float ringGrowth = 3;        // the ring's end size, times its rest size

  void EveryFrame() override;

  // Reads the parts' rest look and gives each its colour override, once:
  // after it no play allocates. Play does it if nobody did.
  void Prepare();
  // Starts (or restarts) the effect at `at`, `size` times its made size.
  void Play(Vector3 at, float size);
  bool playing() const { return playing_; }
  float age() const { return age_; }
  float size() const { return size_; }

 private:
  enum class Kind { Flash, Spark, Smoke, Ring };
  struct Part {
    Node* node = nullptr;
    Renderer* rend = nullptr;
    Kind kind = Kind::Flash;
    Vector3 restPos;
    Vector3 restScale;
    Color color;
  };
  void Pose();

  std::vector<Part> parts_;
  float age_ = 0;
  float size_ = 1;
  bool playing_ = false;
  bool captured_ = false;
};

}  // namespace volley
