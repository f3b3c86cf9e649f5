#include "shooting/draw_manager.h"

#include "flow/game_controller.h"
#include "level/player_manager.h"
#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/core/trace.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "platform/render/renderer.h"
#include "shooting/player.h"
#include "util/a.h"

namespace volley {

namespace {
constexpr float kStartDisc = 2;  // pixels the finger must leave before the path starts
constexpr int kMaxPoints = 80;
constexpr Vector3 kGroundPoint{1, 0.05f, 1};
constexpr Vector3 kGroundNormal{0, 1, 0};
}  // namespace

VOLLEY_REGISTER(DrawManager) { t.Field("field", &DrawManager::field); }

void DrawManager::BeforeFirstFrame() {
  PM = Singleton<PlayerManager>::Ins();
  lr = GetComponent<LineRenderer>();
}

void DrawManager::EveryFrame() {
  if (!GameController::IsPlaying()) return;
  if (Input::PointerDown()) {
    Vector2 p = Input::PointerPosition();
    mouseStartPos = {p.x, p.y, 0};
    if (lr) lr->SetPositionCount(0);
    drawList.clear();
  }
  if (Input::PointerHeld()) Draw();
  if (Input::PointerUp() && !drawList.empty()) CalculateArrowPos();
}

void DrawManager::Draw() {
  Vector2 p2 = Input::PointerPosition();
  Vector3 p{p2.x, p2.y, 0};
  if (Vector3::Distance(p, mouseStartPos) <= kStartDisc) return;
  // The line's count is the cap's measure; without a line the list stands in.
  int count = lr ? lr->positionCount() : static_cast<int>(drawList.size());
  if (count > kMaxPoints - 1) return;
  Vector3 q;
  if (!GroundUnder(p2, q)) return;
  if (lr) {
    lr->SetPositionCount(count + 1);
    lr->SetPosition(count, q);
  }
  drawList.push_back(q);
}

bool DrawManager::GroundUnder(Vector2 p, Vector3& out) const {
  Camera* cam = Camera::main();
  if (!cam) return false;
  Vector3 nearPt = cam->ScreenToWorldPoint({p.x, p.y, cam->nearClipPlane});
  Vector3 dir = cam->ScreenToWorldPoint({p.x, p.y, cam->farClipPlane}) - nearPt;
  Vector3 q = ScreenPointOnWolrdPlane(kGroundPoint, kGroundNormal, nearPt, dir);
  // A ray parallel to the ground meets it nowhere (inf or NaN); one that
  // meets it behind the camera points at the sky.
  bool hit = q.IsFinite() && Vector3::Dot(q - nearPt, dir) >= 0;
  const Renderer* f = field.get();
  if (!f) {
    out = q;
    return hit;
  }
  Bounds b = f->bounds();
  Vector3 lo = b.min(), hi = b.max();
  if (hit && q.x >= lo.x && q.x <= hi.x && q.z >= lo.z && q.z <= hi.z) {
    out = q;
    return true;
  }
  // The field runs away from the archers along +z. Near the horizon the
  // ground lies millions of units off and above it there is none: the point
  // is taken back along the line of sight to the far edge, so a stroke at the
  // top of the screen follows the finger along that edge.
  if (!hit || q.z > hi.z) {
    if (dir.z > 0 && nearPt.z < hi.z) {
      float s = (hi.z - nearPt.z) / dir.z;
      q = {nearPt.x + dir.x * s, kGroundPoint.y, hi.z};
    } else if (!hit) {
      return false;
    }
  }
  q.x = Clamp(q.x, lo.x, hi.x);
  q.z = Clamp(q.z, lo.z, hi.z);
  if (!q.IsFinite()) return false;
  out = q;
  return true;
}

Vector3 DrawManager::ScreenPointOnWolrdPlane(Vector3 planeCenter, Vector3 planeNormal, Vector3 origin,
                                             Vector3 direction) const {
  Plane plane(planeNormal, planeCenter);
  float s = plane.GetDistanceToPoint(origin);
  // With the origin 10 above the plane and a direction falling by 20, s is 10 and t is 0.5. The
  // direction must not run parallel to the plane.
  float t = s / -Vector3::Dot(planeNormal, direction);
  return origin + direction * t;
}

void DrawManager::CalculateArrowPos() {
  drawList = A::PntsSameDisBetPnts(drawList, arrowBetweenDist);
  // More archers than points wrap round: with 3 points, archers 0 to 4 take points 0, 1, 2, 0, 1.
  size_t m = drawList.size();
  Trace::Event(
      "volley",
      {{"points", m}, {"archers", PM->playerList.size()}, {"first", drawList.front()}, {"last", drawList.back()}});
  // The roster is read anew each pass: nothing stops a Fire from changing it.
  for (size_t i = 0; i < PM->playerList.size(); i++) PM->playerList[i]->Fire(drawList[i % m]);
}

}  // namespace volley
