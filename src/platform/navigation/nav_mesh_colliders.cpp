// The surface's view of the physics module: which colliders are ground.
#include "platform/core/component.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace volley {

void AppendColliderTriangles(const SceneObject& object, NavGeometry& out) {
  std::vector<Vector3> verts;
  std::vector<int> tris;
  for (Collider* c : object.GetComponents<Collider>()) {
    if (!c->enabled() || c->isTrigger()) continue;
    verts.clear();
    tris.clear();
    c->AppendWorldTriangles(verts, tris);
    int base = static_cast<int>(out.vertices.size());
    out.vertices.insert(out.vertices.end(), verts.begin(), verts.end());
    for (int i : tris) out.indices.push_back(base + i);
    // Boxes, spheres and capsules are closed and convex: nothing walks inside.
    if (!dynamic_cast<MeshCollider*>(c)) out.AddSolid(verts);
  }
}

bool CarriesMovingBody(const SceneObject& object) {
  for (RigidBody* b : object.GetComponents<RigidBody>())
    if (b->enabled() && !b->isKinematic()) return true;
  return false;
}

}  // namespace volley
