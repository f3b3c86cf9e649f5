// Fits the game's 9:16 stage to any screen shape. A taller phone keeps the
// stage's width and shows more sky above the castle and more ground below
// the archers; a wider screen (a tablet, a landscape window) keeps its
// height and shows more of the field's sides. The interface follows the
// same side, so it stays where it was over the stage. On a 9:16 screen
// nothing changes.
#pragma once

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace volley {

class Camera;
class Canvas;

class ScreenFit : public Component {
  VOLLEY_COMPONENT(ScreenFit)
 public:
  Ref<Canvas> canvas;
  float stageAspect = 9.0f / 16.0f;  // width over height

  void Create() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  // The vertical field of view that shows a stage seen at `stageFov` on a
  // screen of `aspect`, and the canvas match that keeps the interface on it.
  static float FieldOfViewFor(float stageFov, float stageAspect, float aspect);
  static float MatchFor(float stageAspect, float aspect);

 private:
  void Fit();
  float stageFov_ = 0, stageMatch_ = 0.5f;
  int fittedW_ = -1, fittedH_ = -1;
};

}  // namespace volley
