// Teaches leading on the first levels: a ghost mark ahead of each advancing
// soldier, where it will stand when a volley loosed now comes down (the draw
// before the release, then the flight at the arrows' speed along a curve a
// little longer than the straight line). Soldiers that stand still get none.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Node;

class LeadCue : public Component {
  VOLLEY_COMPONENT(LeadCue)
 public:
  Ref<SceneObject> cue;    // template of one mark
  int lastLevel = 3;       // shown on levels 1 to this one
  int count = 12;          // soldiers that can have a mark at once
  float drawTime = 0.33f;  // seconds from the release to the arrows leaving
  float arrowSpeed = 30;
  float arcFactor = 1.12f;  // the flight's curve over the straight distance

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  // Where a unit at `at`, moving at `velocity`, stands when a volley from
  // `from` loosed now lands.
  Vector3 Lead(Vector3 at, Vector3 velocity, Vector3 from) const;
  int shown() const { return shown_; }
  Vector3 cuePosition(int i) const;

 private:
  void Hide(int from);

  std::vector<Node*> marks_;
  int shown_ = 0;
};

}  // namespace volley
