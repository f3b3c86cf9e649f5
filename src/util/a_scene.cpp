// The members of A that reach the camera, the interface, physics and renderers.
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/interface/canvas.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "util/a.h"

namespace volley {

namespace {

// A miss gives the zero vector, and a hit on the plane through the origin can give the same, so
// only a caller whose plane lies elsewhere can tell the two apart.
Vector3 OnPlane(const Ray& ray, const Plane& plane) {
  float enter = 0;
  if (!plane.Raycast(ray.origin, ray.direction, enter)) return Vector3::Zero();
  return ray.GetPoint(enter);
}

}  // namespace

Vector3 A::ViewportToWorld(float x, float y) {
  Camera* cam = Camera::main();
  if (!cam) return Vector3::Zero();
  return OnPlane(cam->ViewportPointToRay(Vector3(x, y, 0)), Plane(Vector3(0, 0, 1), Vector3::Zero()));
}

Vector3 A::ScreenToWorld(float x, float y) {
  Camera* cam = Camera::main();
  if (!cam) return Vector3::Zero();
  // The plane stands at z = -20, not at z = 0 as in ViewportToWorld, so the two functions give
  // points at different depths for the same spot on the screen.
  return OnPlane(cam->ScreenPointToRay(Vector3(x, y, 0)), Plane(Vector3(0, 0, 1), Vector3(0, 0, -20)));
}

Vector2 A::GetWorldPositionOfCanvasElement(const InterfaceRect& element) {
  Vector3 p = element.position();
  Vector3 world;
  ScreenPointToWorldPointInRectangle(element, Vector2(p.x, p.y), world);
  return Vector2(world.x, world.y);
}

void A::ApplyExplosion(const std::vector<RigidBody*>& rbs, Vector3 center, float force) {
  // A force of 8 gives a range of 6 to 10, and each body draws its own strength from it.
  float lo = force - force * 0.25f, hi = force * 0.25f + force;
  for (RigidBody* rb : rbs) {
    Vector3 dir = (rb->node()->position() - center).Normalized();
    float s = Random::Range(lo, hi);
    rb->AddForce(dir * s, ForceMode::Impulse);
  }
}

BoxCollider* A::FitColliderToChildren(SceneObject* parentObject, bool skinMesh) {
  Node* n = parentObject->node();
  // The rotation itself, not its Euler angles: these could come back as the
  // negated quaternion, a different rotation to every equality test.
  Vector3 pos = n->position(), scale = n->localScale();
  Quaternion rot = n->rotation();
  // With the node at the origin, unrotated and at scale one, the renderers' bounds can serve
  // directly as the centre and size of the box.
  n->SetPosition(Vector3::Zero());
  n->SetRotation(Quaternion::Euler(0, 0, 0));
  n->SetLocalScale(Vector3::One());
  // A collider already on the object is refitted, so repeated calls do not pile up boxes.
  BoxCollider* box = parentObject->GetComponent<BoxCollider>();
  if (!box) box = parentObject->AddComponent<BoxCollider>();
  // The bounds start as a point at the origin, so the box reaches at least that far: a mesh from 2
  // to 3 on x gives 0 to 3. With no renderer the size stays zero.
  Bounds bounds(Vector3::Zero(), Vector3::Zero());
  if (!skinMesh) {
    for (MeshRenderer* r : parentObject->GetComponentsInChildren<MeshRenderer>()) bounds.Encapsulate(r->bounds());
  } else if (SkinnedMeshRenderer* r = parentObject->GetComponentInChildren<SkinnedMeshRenderer>()) {
    // One skinned renderer sets the bounds here, while the branch above merges every mesh
    // renderer.
    bounds.Encapsulate(r->bounds());
  }
  box->SetCenter(bounds.center);
  box->SetSize(bounds.size());
  n->SetPosition(pos);
  n->SetRotation(rot);
  n->SetLocalScale(scale);
  return box;
}

}  // namespace volley
