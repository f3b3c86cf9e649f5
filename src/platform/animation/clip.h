// Animation clips: keyframed local rotations (and positions where a clip
// moves a bone) per bone, with a length, a loop flag and events. Loaded
// from content/animation/clips/*.json:
//   { "length": 1.0, "loop": true,
//     "bones": { "Hips": { "rotation": [[0, [0, 0, 0]], [0.5, [10, 0, 0]]],
//                          "position": [[0, [0, 0.95, 0]]] },
//                "Spine": { "rotation": [[0, [5, 0, 0]]] } },
//     "events": [ { "time": 0.62, "function": "LaunchArrow" } ] }
// Rotations are Euler degrees in the file and quaternions in memory; keys
// are [time, value] pairs in increasing time within 0..length.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/method_name.h"

namespace volley {

struct JsonDoc;

// Names a public method some component type registers; a name none does
// fails the load.
struct AnimationEvent {
  float time = 0;
  MethodName function;
};

// One bone's keys. Either list may be empty (the bone keeps its bind value).
struct BoneCurve {
  std::string bone;  // a node name, or a humanoid bone name
  std::vector<float> rotationTimes;
  std::vector<Quaternion> rotations;
  std::vector<float> positionTimes;
  std::vector<Vector3> positions;
  // Between rotation key k and k + 1: the angle slerp turns through and
  // the inverse of its sine, worked out once instead of at every sample;
  // an angle of 0 means the keys are close enough to lerp. A curve without
  // them (built by hand) is slerped in full.
  struct Span {
    float angle = 0, inverseSine = 0;
  };
  std::vector<Span> rotationSpans;
  void PrepareRotationSpans();
};

class AnimationClip {
 public:
  std::string name;  // the content path
  float length = 1;
  bool loop = false;
  std::vector<BoneCurve> curves;
  std::vector<AnimationEvent> events;  // sorted by time

  // The curve of a bone, or -1.
  int FindCurve(const std::string& bone) const;

  // Sampling at clip time t (clamped to 0..length). `cursor` remembers the
  // key found last, so playing forward costs O(1) per bone; any value is
  // a valid cursor.
  static Quaternion SampleRotation(const BoneCurve& c, float t, int& cursor);
  static Vector3 SamplePosition(const BoneCurve& c, float t, int& cursor);

  // For Assets<AnimationClip>; throws ContentError naming the file, line and item.
  static std::unique_ptr<AnimationClip> LoadAsset(const std::string& fullPath, const std::string& shownName);
  static std::unique_ptr<AnimationClip> Parse(const JsonDoc& doc);
};

}  // namespace volley
