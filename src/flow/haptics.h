// Game events felt as vibrations: one impact, or the success pattern.
#pragma once

#include "flow/singleton.h"

namespace volley {

class Haptics : public Singleton<Haptics> {
  VOLLEY_COMPONENT(Haptics)

 public:
  // 0 selection, 1 light, 2 medium, 3 heavy, 4 and up plain vibration.
  void HapticVibrate(int intensity);
  void SuccessVibration(int times);
  bool isVibrating() const { return vibrating; }

 private:
  Routine SuccessVibrationEn(int times);
  bool vibrating = false;
};

}  // namespace volley
