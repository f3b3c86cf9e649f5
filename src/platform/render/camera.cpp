/*
 * Converts points between world, viewport and screen, builds the matrices for drawing, and keeps a
 * list of enabled cameras for main(). The screen conversions are thin wrappers around the viewport
 * ones, and both directions share the same tangent and aspect, so they undo each other for a point
 * in front of the camera. OnEnabled, OnDisabled and the destructor keep the list current.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"

namespace volley {

// The pointer argument is never read; its type only selects this overload for the enum.
const std::vector<std::pair<const char*, DepthTextureMode>>& EnumNames(DepthTextureMode*) {
  static const std::vector<std::pair<const char*, DepthTextureMode>> names = {{"none", DepthTextureMode::None},
                                                                              {"depth", DepthTextureMode::Depth}};
  return names;
}

namespace {
// Enabled cameras, in the order they were enabled. Game code asks for the
// main camera many times a frame; searching the scene for it each time was
// a tenth of a busy level's frame.
std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
// Does nothing for a camera that is not listed, so it can be called repeatedly.
void Forget(Camera* c) {
  auto& v = EnabledCameras();
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
}  // namespace

// A camera destroyed while enabled must leave the list, or main() would follow a dangling pointer.
Camera::~Camera() { Forget(this); }
void Camera::OnEnabled() {
  // Removing it first prevents duplicates and moves a camera that is enabled again to the end of
  // the order.
  Forget(this);
  EnabledCameras().push_back(this);
}
void Camera::OnDisabled() { Forget(this); }

Camera* Camera::main() {
  Camera* first = nullptr;
  // The first tagged camera wins at once; the first camera of all is only the fallback, and an
  // empty list gives null.
  for (Camera* c : EnabledCameras()) {
    if (c->CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

// At least one pixel, so aspect() and ScreenToViewportPoint do not divide by zero.
int Camera::pixelWidth() const { return Screen::width() > 0 ? Screen::width() : 1; }
int Camera::pixelHeight() const { return Screen::height() > 0 ? Screen::height() : 1; }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

// View space here keeps the camera's own axes: x right, y up, z forward.
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Node* n = node();
  Vector3 d = world - n->position();
  Vector3 v{Vector3::Dot(d, n->right()), Vector3::Dot(d, n->up()), Vector3::Dot(d, n->forward())};
  // Half the view's height at a depth of 1. With a 90 degree field of view t is 1; at aspect 0.5,
  // a point 1 to the right and 4 ahead has ndcX 1 / (4 * 1 * 0.5) = 0.5, so viewport x is 0.75.
  float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
  // A point on the camera plane has no projection; keep it finite.
  float z = std::fabs(v.z) < 1e-6f ? (v.z < 0 ? -1e-6f : 1e-6f) : v.z;
  float ndcX = v.x / (z * t * aspect());
  float ndcY = v.y / (z * t);
  // Depth is returned unadjusted, so a negative z tells callers that the point lies behind the
  // camera.
  return {ndcX * 0.5f + 0.5f, ndcY * 0.5f + 0.5f, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  Node* n = node();
  float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
  // The same example backwards: (0.75 * 2 - 1) * 1 * 0.5 * 4 = 1 to the right.
  float x = (vp.x * 2 - 1) * t * aspect() * vp.z;
  float y = (vp.y * 2 - 1) * t * vp.z;
  return n->position() + n->right() * x + n->up() * y + n->forward() * vp.z;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  return {s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight()), s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 vp) const {
  // The ray starts on the near plane, not at the camera. A second point one unit deeper on the
  // same viewport position gives the direction.
  Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
  Vector3 far = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane + 1});
  return {nearPoint, (far - nearPoint).Normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

namespace {
// The position is a parameter of its own so that drawing can add drawOffset without moving the
// node.
Matrix4 ViewFrom(const Node* n, Vector3 p) {
  Vector3 r = n->right(), u = n->up(), f = n->forward();
  Matrix4 m;
  // Rows: right, up, -forward, so GL's -z view direction is the camera's forward.
  const Vector3 rows[3] = {r, u, -f};
  for (int i = 0; i < 3; i++) {
    m.at(i, 0) = rows[i].x;
    m.at(i, 1) = rows[i].y;
    m.at(i, 2) = rows[i].z;
    // Moves p to the origin: a point 5 ahead of the camera comes out at z = -5.
    m.at(i, 3) = -Vector3::Dot(rows[i], p);
  }
  return m;
}
}  // namespace

Matrix4 Camera::worldToCameraMatrix() const { return ViewFrom(node(), node()->position()); }

Matrix4 Camera::drawWorldToCameraMatrix() const { return ViewFrom(node(), node()->position() + drawOffset); }

Matrix4 Camera::projectionMatrix() const {
  return Matrix4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

void Camera::Validate(FieldErrors& e) const {
  // The negated comparisons here and below reject NaN as well as values out of range.
  if (!(fieldOfView > 0.01f && fieldOfView < 179)) e.Fail("fieldOfView", "an angle between 0.01 and 179 degrees");
  if (!(nearClipPlane > 0)) e.Fail("nearClipPlane", "a distance above 0");
  if (!(farClipPlane > nearClipPlane)) e.Fail("farClipPlane", "a distance beyond nearClipPlane");
}

VOLLEY_REGISTER(Camera) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depthTextureMode", &Camera::depthTextureMode);
}

}  // namespace volley
