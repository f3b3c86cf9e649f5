/*
 * Keeps the cached world placement of a tree of nodes in step with their local values. Setters
 * change the local values and mark the node and its descendants dirty; getters call UpdateWorld,
 * which recomputes on demand from the nearest clean ancestor down. World setters first convert
 * into the parent's space, then go the same way. The scheme rests on a clean node having only
 * clean ancestors, which is why UpdateWorld can return at once.
 */
#include "platform/core/node.h"

#include <algorithm>

#include "platform/core/scene_object.h"

namespace volley {

const std::string& Node::name() const { return object_->name; }

void Node::MarkDirty() {
  // A dirty node's descendants are all dirty already, so the walk stops there.
  if (dirty_) {
    version_++;
    return;
  }
  dirty_ = true;
  version_++;
  for (Node* c : children_) c->MarkDirty();
}

void Node::UpdateWorld() const {
  if (!dirty_) return;
  if (parent_) {
    // The parent must be current before its cached fields are read directly below; the recursion
    // climbs until it meets a clean ancestor or the root.
    parent_->UpdateWorld();
    worldRotation_ = (parent_->worldRotation_ * localRotation_).Normalized();
    worldPosition_ = parent_->worldMatrix_.MultiplyPoint3x4(localPosition_);
    worldScale_ = Vector3::Scale(parent_->worldScale_, localScale_);
    worldMatrix_ = parent_->worldMatrix_ * Matrix4::TRS(localPosition_, localRotation_, localScale_);
  } else {
    worldRotation_ = localRotation_;
    worldPosition_ = localPosition_;
    worldScale_ = localScale_;
    worldMatrix_ = Matrix4::TRS(localPosition_, localRotation_, localScale_);
  }
  dirty_ = false;
}

Vector3 Node::position() const {
  UpdateWorld();
  return worldPosition_;
}

Quaternion Node::rotation() const {
  UpdateWorld();
  return worldRotation_;
}

const Matrix4& Node::localToWorldMatrix() const {
  UpdateWorld();
  return worldMatrix_;
}

Vector3 Node::lossyScale() const {
  UpdateWorld();
  return worldScale_;
}

void Node::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Node::SetRotation(Quaternion q) {
  SetLocalRotation(parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).Normalized() : q.Normalized());
}

void Node::SetPositionAndRotation(Vector3 p, Quaternion q) {
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
    localRotation_ = (Quaternion::Inverse(parent_->rotation()) * q).Normalized();
  } else {
    localPosition_ = p;
    localRotation_ = q.Normalized();
  }
  // One call after both writes, so the version rises once and the subtree is walked at most once.
  MarkDirty();
}

void Node::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  MarkDirty();
}

void Node::SetLocalRotation(Quaternion q) {
  localRotation_ = q.Normalized();
  MarkDirty();
}

void Node::SetLocalScale(Vector3 s) {
  localScale_ = s;
  MarkDirty();
}

void Node::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = p;
  localRotation_ = q.Normalized();
  MarkDirty();
}

void Node::LookAt(Vector3 worldPoint, Vector3 worldUp) {
  Vector3 d = worldPoint - position();
  if (d.SqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Node::Translate(Vector3 v, Space relativeTo) {
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(v) : v));
}

void Node::Rotate(Vector3 eulerDeg, Space relativeTo) {
  Quaternion e = Quaternion::Euler(eulerDeg);
  // Multiplying on the right turns about the node's own axes, on the left about the world's.
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * e);
  else
    SetRotation(e * rotation());
}

Node* Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

// Only unlinks, keeping the order of the remaining siblings; it neither marks the node dirty nor
// converts its local values, so that is left to the caller.
void Node::DetachFromParent() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle
  parentChanges_++;
  // Read while the old parent is still linked: a dirty node would otherwise be computed against
  // the new one.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  if (newParent) newParent->children_.push_back(this);
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(wp);
      localRotation_ = (Quaternion::Inverse(parent_->rotation()) * wr).Normalized();
      Vector3 ps = parent_->lossyScale();
      // A world scale of 6 under a parent of scale 2 gives 3 locally; an axis where the parent's
      // scale is 0 becomes 0 instead of dividing by zero.
      localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  dirty_ = false;  // force the walk below
  MarkDirty();
  object_->HierarchyChanged();
}

int Node::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// For "a/b" it looks among the children for a, then among a's children for b. The first match in
// sibling order wins, with no backtracking, and a missing part gives null.
Node* Node::Find(const std::string& path) const {
  const Node* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Node* next = nullptr;
    for (Node* c : cur->children_)
      if (c->name() == part) {
        next = c;
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Node*>(cur);
}

bool Node::IsChildOf(const Node* other) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == other) return true;
  return false;
}

Vector3 Node::TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }

Vector3 Node::InverseTransformPoint(Vector3 p) const {
  // Undo the rotation and scale without inverting the matrix.
  Vector3 local = Quaternion::Inverse(rotation()) * (p - position());
  Vector3 s = lossyScale();
  // With the node at x = 10, unrotated and scaled by 2, world x = 14 becomes (14 - 10) / 2 = 2.
  return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Vector3 Node::TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

// Ignores the node's position, so it suits offsets rather than points, but divides by the scale,
// unlike InverseTransformDirection.
Vector3 Node::InverseTransformVector(Vector3 v) const {
  Vector3 local = Quaternion::Inverse(rotation()) * v;
  Vector3 s = lossyScale();
  return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

}  // namespace volley
