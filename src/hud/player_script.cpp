/*
 * While the pointer is held, its distance from where the drag began sets a target x, and the
 * object closes part of the gap each frame. The gap left also drives the yaw. Forward movement
 * follows whether or not the pointer is held, and outside play nothing changes, the drag state
 * included.
 */
#include "hud/player_script.h"

#include <sstream>
#include <string>

#include "flow/game_controller.h"
#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/render/camera.h"
#include "util/a.h"

namespace volley {

VOLLEY_REGISTER(PlayerScript) {
  t.Field("speed", &PlayerScript::speed);
  t.Field("restraint", &PlayerScript::restraint);
}

Ref<PlayerScript> PlayerScript::inst;

Node* PlayerScript::t() { return inst ? inst->node() : nullptr; }

Vector2 PlayerScript::PointerViewport() {
  Vector2 px = Input::PointerPosition();
  if (Camera* cam = Camera::main()) {
    Vector3 v = cam->ScreenToViewportPoint(Vector3(px.x, px.y, 0));
    return Vector2(v.x, v.y);
  }
  // No camera yet: the view is the whole screen.
  return Vector2(px.x / static_cast<float>(Screen::width()), px.y / static_cast<float>(Screen::height()));
}

// A later instance replaces the earlier one.
void PlayerScript::Create() { inst = Ref<PlayerScript>(this); }

void PlayerScript::Validate(FieldErrors& errors) const {
  if (restraint.size() < 2) {
    errors.Fail("restraint", "two x bounds [lower, upper], got " + std::to_string(restraint.size()) + " element(s)");
  } else if (!(restraint[0] < restraint[1])) {
    std::ostringstream got;
    got << "[" << restraint[0] << ", " << restraint[1] << "]";
    errors.Fail("restraint", "two x bounds [lower, upper] with the lower below the upper, got " + got.str());
  }
}

void PlayerScript::EveryFrame() {
  if (!GameController::IsPlaying()) return;
  Node* n = node();
  if (Input::PointerHeld()) {
    // The first held frame anchors the drag, so touching the screen does not make the object jump.
    if (!holding_) {
      holding_ = true;
      startMouse_ = PointerViewport();
      startX_ = n->position().x;
    }
    currentMouse_ = PointerViewport();
    // A drag across the full view is worth 20 world units, so a tenth of it moves the target by 2.
    float dx = (currentMouse_.x - startMouse_.x) * 20;
    float x = n->position().x;
    turnAngle_ = startX_ + dx - x;
    // Closes a fifth of the gap: from x 0 with the target at 2, this frame reaches 0.4. Height is
    // reset to 0.
    n->SetPosition(Vector3(Lerp(x, startX_ + dx, 0.2f), 0, n->position().z));
    // An object made in code may have no bounds; content always gives two.
    if (restraint.size() >= 2) {
      float nx = n->position().x;
      // Touching a bound counts as reaching it.
      if (nx <= restraint[0] || nx >= restraint[1]) {
        float b = nx <= restraint[0] ? restraint[0] : restraint[1];
        n->SetPosition(A::ChangeX(b, n->position()));
        // Re-anchor so that dragging back leaves the bound at once.
        startMouse_ = currentMouse_;
        startX_ = b;
        turnAngle_ = Lerp(turnAngle_, 0, 0.2f);
      }
    }
  } else {
    if (holding_) holding_ = false;
    turnAngle_ = Lerp(turnAngle_, 0, 0.2f);
  }
  // Speed eases in from 0 by a tenth of what is missing: for 0.05, first 0.005, then 0.0095.
  varSpeed_ = Lerp(varSpeed_, speed, 0.1f);
  n->SetPosition(n->position() + Vector3(0, 0, 1) * varSpeed_);
  // A gap of 1.5 units already gives the full 60 degrees; the rotation then covers 0.3 of the way
  // there per frame.
  float yaw = Clamp(turnAngle_ * 40, -60, 60);
  n->SetLocalRotation(Quaternion::Lerp(n->localRotation(), Quaternion::AngleAxis(yaw, Vector3::Up()), 0.3f));
}

}  // namespace volley
