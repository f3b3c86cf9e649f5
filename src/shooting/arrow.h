// An arrow, handed out by the ArrowPool: in a hand, flying on its curve to
// a point on the ground, or stuck in a body.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Collider;
class GameController;
class TrailRenderer;

class Arrow : public Component {
  VOLLEY_COMPONENT(Arrow)

 public:
  Vector3 target;
  float distanceToTarget = 0;

  void BeforeFirstFrame() override;
  void TriggerEnter(Collider& other) override;

  void Launch();
  bool isFlying() const { return isMove; }

 private:
  Routine Parabola();
  void TrailControl(bool active);
  void OnHit(Collider& other);
  void Cache();

  float speed = 30;
  bool isMove = false;
  GameController* GC = nullptr;
  TrailRenderer* trail = nullptr;
};

}  // namespace volley
