// Bobs its object up and down around its starting local height, one cycle
// every 72 frames; the local x and z are left to whoever else moves it.
#pragma once

#include "platform/core/component.h"

namespace volley {

class ArrowScript : public Component {
  VOLLEY_COMPONENT(ArrowScript)
 public:
  void BeforeFirstFrame() override;
  void EveryFrame() override;

  int angleCounter() const { return angleCounter_; }

 private:
  int angleSpeed_ = 5;
  int angleCounter_ = 0;
  float margin_ = 0.3f;
  float yPos_ = 0;
};

}  // namespace volley
