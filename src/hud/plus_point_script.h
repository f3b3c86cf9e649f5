// Floating text: raises a short text from where a world point is seen,
// 500 pixels up while easing out, fading in its second half, over 40
// frames, but never into the rectangles named in `below` (the level's
// label, the switches): a text seen under one rises only to just under it. Its children are the
// text widgets, used in turn, so several texts can rise at once.
#pragma once

#include <string>
#include <vector>

#include "flow/singleton.h"
#include "platform/core/math.h"

namespace volley {

class InterfaceRect;

class PlusPointScript : public Singleton<PlusPointScript> {
  VOLLEY_COMPONENT(PlusPointScript)
 public:
  std::vector<Ref<InterfaceRect>> below;  // the texts stay under these

  void BeforeFirstFrame() override;

  // Starts the rise and returns at once; its first step runs inside the call.
  void PlayRiseString(Vector3 pos, const std::string& st);
  // Ends every rise at once and parks its text, for a panel about to show.
  void Cut();

  int textCount() const { return textCount_; }
  int counter() const { return counter_; }

 private:
  Routine PlayPlusString(Vector3 worldPos, std::string st);
  // The highest the centre of a text of this size at `x` may reach, in screen pixels.
  float Ceiling(float x, float halfWidth, float halfHeight) const;

  int textCount_ = 0;
  int counter_ = 0;
  Vector2 tempStart_;
};

}  // namespace volley
