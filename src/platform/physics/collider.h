// Colliders: a shape on a node. With a rigid body on the object or an
// ancestor the shape belongs to that body; without one it is static, yet
// it still follows its node when the node moves.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class RigidBody;
class PhysicsServer;
struct ColliderState;

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& o);
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  // Takes effect at the next step or query.
  void SetTrigger(bool t);
  // The point of the collider nearest to `p` (world); `p` itself when inside.
  Vector3 ClosestPoint(Vector3 p) const;
  // World-space box around the collider at its node's current pose.
  Bounds bounds() const;
  // The nearest active, enabled rigid body on this object or an ancestor.
  RigidBody* attachedRigidBody() const;
  // The collider's surface in world space, for building walkable meshes.
  virtual void AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const = 0;

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

  ColliderState* state() const { return *state_; }
  // Which of the shapes below this is; the physics internals build the
  // simulation's shape from it (internal/collider_shape.h).
  enum class Kind { Box, Sphere, Capsule, Mesh };
  virtual Kind kind() const = 0;
  // Closest point and surface in the collider's own frame (scale applied).
  virtual Vector3 LocalClosestPoint(Vector3 p, Vector3 scale) const = 0;
  virtual void LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const = 0;
  // The node-local pose of the shape (its centre and, for capsules, axis).
  virtual Vector3 shapeCenter() const { return Vector3::Zero(); }
  virtual Quaternion shapeRotation() const { return Quaternion::Identity(); }
  // For mass distribution; zero for meshes.
  virtual float Volume(Vector3 scale) const = 0;

 protected:
  bool isTrigger_ = false;
  // Geometry changed: rebuild at the next step or query.
  void ShapeChanged();

 private:
  friend class PhysicsServer;
  NoCopy<ColliderState*> state_;
};

class BoxCollider : public Collider {
  VOLLEY_COMPONENT(BoxCollider)
 public:
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c);
  Vector3 size() const { return size_; }
  void SetSize(Vector3 s);

  void AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Kind kind() const override { return Kind::Box; }
  Vector3 LocalClosestPoint(Vector3 p, Vector3 scale) const override;
  void LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Vector3 shapeCenter() const override { return center_; }
  float Volume(Vector3 scale) const override;
  void Validate(FieldErrors& errors) const override;

 protected:
  Vector3 center_;
  Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
  VOLLEY_COMPONENT(SphereCollider)
 public:
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c);
  float radius() const { return radius_; }
  void SetRadius(float r);
  // The radius at a world scale: the largest axis's.
  float ScaledRadius(Vector3 scale) const;

  void AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Kind kind() const override { return Kind::Sphere; }
  Vector3 LocalClosestPoint(Vector3 p, Vector3 scale) const override;
  void LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Vector3 shapeCenter() const override { return center_; }
  float Volume(Vector3 scale) const override;
  void Validate(FieldErrors& errors) const override;

 protected:
  Vector3 center_;
  float radius_ = 0.5f;
};

// A capsule along the node's x, y or z axis (direction 0, 1 or 2); height
// is end to end and never less than the diameter.
class CapsuleCollider : public Collider {
  VOLLEY_COMPONENT(CapsuleCollider)
 public:
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c);
  float radius() const { return radius_; }
  void SetRadius(float r);
  float height() const { return height_; }
  void SetHeight(float h);
  int direction() const { return direction_; }
  void SetDirection(int d);
  // Radius and half length of the straight part at a world scale.
  void ScaledDims(Vector3 scale, float& radius, float& halfLength) const;

  void AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Kind kind() const override { return Kind::Capsule; }
  Vector3 LocalClosestPoint(Vector3 p, Vector3 scale) const override;
  void LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Vector3 shapeCenter() const override { return center_; }
  float Volume(Vector3 scale) const override;
  void Validate(FieldErrors& errors) const override;

 protected:
  Vector3 center_;
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

// A static triangle mesh: "vertices" and "triangles" (three indices each),
// or a "primitive": "plane" (10 x 10 in x-z, facing +y), "quad" (1 x 1 in
// x-y, facing -z) or "box" (unit cube). Only for colliders without a
// simulated body.
class MeshCollider : public Collider {
  VOLLEY_COMPONENT(MeshCollider)
 public:
  const std::vector<Vector3>& vertices() const;
  const std::vector<int>& triangles() const;
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
  void SetPrimitive(const std::string& name);

  void AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  Kind kind() const override { return Kind::Mesh; }
  Vector3 LocalClosestPoint(Vector3 p, Vector3 scale) const override;
  void LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const override;
  float Volume(Vector3) const override { return 0; }
  void Validate(FieldErrors& errors) const override;

 protected:
  std::string primitive_;
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
};

// "plane", "quad" or "box"; false for an unknown name.
bool PrimitiveMesh(const std::string& name, std::vector<Vector3>& verts, std::vector<int>& tris);

}  // namespace volley
