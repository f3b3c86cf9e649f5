// The vibration switch and its off indicator.
#pragma once

#include "platform/core/component.h"

class GameSettings : public Component {
  VOLLEY_COMPONENT(GameSettings)

 public:
  Ref<SceneObject> VibrationOff;

  void BeforeFirstFrame() override;
  void VibrationToggle();
  void Validate(FieldErrors& errors) const override;

 private:
  void SoundButton();
};
