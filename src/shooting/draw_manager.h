// The path-drawing manager: records the finger's path on the ground while
// the level is played, shows it as a line, and on release turns it into a
// volley, one target point per archer.
#pragma once

#include <vector>

#include "flow/singleton.h"
#include "platform/core/math.h"

namespace volley {

class LineRenderer;
class PlayerManager;

class DrawManager : public Singleton<DrawManager> {
  VOLLEY_COMPONENT(DrawManager)

 public:
  std::vector<Vector3> drawList;
  PlayerManager* PM = nullptr;

  void BeforeFirstFrame() override;
  void EveryFrame() override;

  // Where the line through `origin` along `direction` meets the plane
  // through `planeCenter` with normal `planeNormal`.
  Vector3 ScreenPointOnWolrdPlane(Vector3 planeCenter, Vector3 planeNormal, Vector3 origin, Vector3 direction) const;

  LineRenderer* line() const { return lr; }
  float spacing() const { return arrowBetweenDist; }

 private:
  void Draw();
  void CalculateArrowPos();

  LineRenderer* lr = nullptr;
  float arrowBetweenDist = 1;
  Vector3 mouseStartPos;
};

}  // namespace volley
