/*
 * Projects a world point through the main camera and moves the object's InterfaceRect there,
 * switching its graphics off and on as the point passes behind the camera and returns.
 */
#include "platform/interface/world_anchor.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "platform/render/camera.h"

namespace volley {

VOLLEY_REGISTER(WorldAnchor) {
  t.Field("target", &WorldAnchor::target);
  t.Field("offset", &WorldAnchor::offset);
  t.Field("hideBehindCamera", &WorldAnchor::hideBehindCamera);
}

void WorldAnchor::AfterAnimation() {
  auto* rect = GetComponent<InterfaceRect>();
  Camera* cam = Camera::main();
  if (!rect || !cam) return;
  Vector3 world = offset;
  if (target)
    world = target->node()->position() + offset;
  else if (target.raw())
    return;  // the target died: stay where it was
  Vector3 screen = cam->WorldToScreenPoint(world);
  bool front = screen.z > 0;
  // A point behind the camera leaves the rectangle at its last place.
  if (front) rect->SetWorldPosition({screen.x, screen.y, 0});
  // Acts only when the side changes. inFront_ starts true, so a point that begins behind the
  // camera is hidden on the first call.
  if (hideBehindCamera && front != inFront_) ShowGraphics(front);
  inFront_ = front;
}

void WorldAnchor::ShowGraphics(bool on) {
  for (Graphic* g : GetComponentsInChildren<Graphic>(true)) g->SetEnabled(on);
}

void WorldAnchor::Validate(FieldErrors& errors) const {
  if (!GetComponent<InterfaceRect>()) errors.Fail("target", "an InterfaceRect on the same object to move");
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z))
    errors.Fail("offset", "finite numbers");
}

}  // namespace volley
