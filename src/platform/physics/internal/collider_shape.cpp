/*
 * Turns a collider into a new Bullet shape, with MakeShape choosing the builder by the collider's
 * kind. The scale is baked into dimensions or vertices, so a rescaled collider needs a new shape.
 */
#include "platform/physics/internal/collider_shape.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/internal/bullet_parts.h"

namespace volley {

namespace {

// Keeps the triangle storage alive as long as the shape.
struct MeshStorage {
  std::unique_ptr<btTriangleMesh> mesh;
};
// MeshStorage is the first base so that the triangles exist before Bullet's constructor builds its
// tree from them, and are freed after the shape.
struct OwnedMeshShape : MeshStorage, btBvhTriangleMeshShape {
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
      : MeshStorage{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

void SetBoxMargin(btBoxShape* box, Vector3 half) {
  // Half the thinnest half extent, capped at 0.04, so the margin cannot swallow a thin box: 0.02
  // gives 0.01, 0.5 gives 0.04.
  float smallest = std::min(half.x, std::min(half.y, half.z));
  box->setMargin(std::max(0.0f, std::min(0.04f, smallest * 0.5f)));
}

btCollisionShape* BoxShape(const BoxCollider& c, Vector3 scale) {
  Vector3 half = Vector3::Scale(c.size(), scale) * 0.5f;
  auto* box = new btBoxShape(ToBt(half));
  SetBoxMargin(box, half);
  return box;
}

btCollisionShape* CapsuleShape(const CapsuleCollider& c, Vector3 scale) {
  float r, half;
  c.ScaledDims(scale, r, half);
  // Bullet's capsule height leaves out the round caps: it is the distance between their centres.
  if (c.direction() == 0) return new btCapsuleShapeX(r, half * 2);
  if (c.direction() == 2) return new btCapsuleShapeZ(r, half * 2);
  return new btCapsuleShape(r, half * 2);
}

btCollisionShape* MeshShape(const MeshCollider& c, Vector3 scale) {
  std::vector<Vector3> v;
  std::vector<int> t;
  c.LocalTriangles(scale, v, t);
  // AttachCollider takes null to mean there is nothing to put in the world.
  if (t.empty()) return nullptr;
  auto mesh = std::make_unique<btTriangleMesh>();
  for (size_t i = 0; i < t.size(); i += 3) mesh->addTriangle(ToBt(v[t[i]]), ToBt(v[t[i + 1]]), ToBt(v[t[i + 2]]));
  return new OwnedMeshShape(std::move(mesh));
}

}  // namespace

btCollisionShape* MakeShape(const Collider& c, Vector3 scale) {
  switch (c.kind()) {
    case Collider::Kind::Box:
      return BoxShape(static_cast<const BoxCollider&>(c), scale);
    case Collider::Kind::Sphere:
      return new btSphereShape(static_cast<const SphereCollider&>(c).ScaledRadius(scale));
    case Collider::Kind::Capsule:
      return CapsuleShape(static_cast<const CapsuleCollider&>(c), scale);
    case Collider::Kind::Mesh:
      return MeshShape(static_cast<const MeshCollider&>(c), scale);
  }
  return nullptr;
}

}  // namespace volley
