// The vibration and sound switches and their off indicators.
#pragma once

#include "platform/core/component.h"

namespace volley {

class GameSettings : public Component {
  VOLLEY_COMPONENT(GameSettings)

 public:
  Ref<SceneObject> VibrationOff;
  // Optional: a scene without a sound switch leaves it unset.
  Ref<SceneObject> SoundOff;

  void BeforeFirstFrame() override;
  void VibrationToggle();
  // Flips the stored sound switch; heard (or not) at once.
  void SoundToggle();
  void Validate(FieldErrors& errors) const override;

 private:
  void SoundButton();
  void SoundIndicator();
};

}  // namespace volley
