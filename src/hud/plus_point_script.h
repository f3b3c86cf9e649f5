// Floating text: raises a short text from where a world point is seen,
// 500 pixels up while easing out, fading in its second half, over 40
// frames. Its children are the text widgets, used in turn, so several
// texts can rise at once.
#pragma once

#include <string>

#include "flow/singleton.h"
#include "platform/core/math.h"

namespace volley {

class PlusPointScript : public Singleton<PlusPointScript> {
  VOLLEY_COMPONENT(PlusPointScript)
 public:
  void BeforeFirstFrame() override;

  // Starts the rise and returns at once; its first step runs inside the call.
  void PlayRiseString(Vector3 pos, const std::string& st);

  int textCount() const { return textCount_; }
  int counter() const { return counter_; }

 private:
  Routine PlayPlusString(Vector3 worldPos, std::string st);

  int textCount_ = 0;
  int counter_ = 0;
  Vector2 tempStart_;
};

}  // namespace volley
