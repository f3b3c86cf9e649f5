// Shows the one panel that belongs to the game state.
#pragma once

#include "flow/singleton.h"

namespace volley {

class CanvasController : public Singleton<CanvasController> {
  VOLLEY_COMPONENT(CanvasController)

 public:
  Ref<SceneObject> PanelMenu;
  Ref<SceneObject> PanelHUD;
  Ref<SceneObject> PanelComplete;
  Ref<SceneObject> PanelGameOver;

  void PanelControl();
  void Validate(FieldErrors& errors) const override;
};

}  // namespace volley
