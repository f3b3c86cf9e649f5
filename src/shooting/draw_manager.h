// The path-drawing manager: records the finger's path on the ground while
// the level is played, shows it as a line, and on release turns it into a
// volley, one target point per archer.
#pragma once

#include <vector>

#include "flow/singleton.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace volley {

class LineRenderer;
class PlayerManager;
class Renderer;

class DrawManager : public Singleton<DrawManager> {
  VOLLEY_COMPONENT(DrawManager)

 public:
  std::vector<Vector3> drawList;
  PlayerManager* PM = nullptr;
  // The ground the path stays on: a point beyond it is brought to its edge.
  // Without it only points the pointer's ray cannot reach are dropped.
  Ref<Renderer> field;

  void BeforeFirstFrame() override;
  void EveryFrame() override;

  // Where the line through `origin` along `direction` meets the plane
  // through `planeCenter` with normal `planeNormal`.
  Vector3 ScreenPointOnWolrdPlane(Vector3 planeCenter, Vector3 planeNormal, Vector3 origin, Vector3 direction) const;

  // The ground point under screen pixel p, kept on the field; false when the
  // ray finds no point there (it runs away from the field or is broken).
  bool GroundUnder(Vector2 p, Vector3& out) const;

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
