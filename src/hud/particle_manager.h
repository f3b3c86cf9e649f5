// Effect templates carry it.
#pragma once

#include "platform/core/component.h"
#include "platform/render/particle_system.h"

namespace volley {

// Switches its one-shot effect off once the main module's duration has
// passed (the particles' lifetime is not added). Runs once per component:
// an effect switched back on later stays on.
class ParticleManager : public Component {
  VOLLEY_COMPONENT(ParticleManager)
 public:
  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Routine SwitchOff();
};

}  // namespace volley
