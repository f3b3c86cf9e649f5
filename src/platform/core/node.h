// A node places a scene object in the world: local position, rotation and
// scale under an optional parent. World values are cached and recomputed
// only when this node or an ancestor moved.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace volley {

class SceneObject;

enum class Space { World, Self };

class Node {
 public:
  explicit Node(SceneObject* owner) : object_(owner) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  SceneObject* object() const { return object_; }
  const std::string& name() const;

  // World placement.
  Vector3 position() const;
  void SetPosition(Vector3 p);
  Quaternion rotation() const;
  void SetRotation(Quaternion q);
  void SetPositionAndRotation(Vector3 p, Quaternion q);
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;

  // Placement relative to the parent.
  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p);
  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q);
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s);
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 forward() const { return rotation() * Vector3::Forward(); }
  Vector3 right() const { return rotation() * Vector3::Right(); }
  Vector3 up() const { return rotation() * Vector3::Up(); }
  void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f, Vector3::Up())); }

  void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::Up());
  void Translate(Vector3 v, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulerDeg, Space relativeTo = Space::Self);

  // Hierarchy.
  Node* parent() const { return parent_; }
  Node* root();
  // With worldPositionStays the world placement is kept, otherwise the local one.
  void SetParent(Node* newParent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Node* GetChild(int i) const { return children_[static_cast<size_t>(i)]; }
  const std::vector<Node*>& children() const { return children_; }
  int GetSiblingIndex() const;
  // A direct child by name, or a path "a/b/c" of direct children.
  Node* Find(const std::string& path) const;
  // True when this node is `other` or one of its descendants.
  bool IsChildOf(const Node* other) const;

  // Conversions between this node's space and the world.
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;
  const Matrix4& localToWorldMatrix() const;
  Matrix4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }

  // Bumped whenever the world placement may have changed; renderers and
  // physics compare it to skip unchanged nodes.
  unsigned long long version() const { return version_; }
  // Bumped whenever any node takes a new parent: physics then looks again
  // at which body every collider rides on.
  static unsigned long long parentChanges() { return parentChanges_; }

 private:
  friend class SceneObject;
  void MarkDirty();
  void UpdateWorld() const;
  void DetachFromParent();

  SceneObject* object_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_{1, 1, 1};

  mutable bool dirty_ = true;
  mutable Vector3 worldPosition_;
  mutable Quaternion worldRotation_;
  mutable Vector3 worldScale_{1, 1, 1};
  mutable Matrix4 worldMatrix_;
  unsigned long long version_ = 0;
  static inline unsigned long long parentChanges_ = 0;
};

}  // namespace volley
