/*
 * Turns collider settings into geometry and keeps the PhysicsServer informed when they change.
 * WorldShapePose splits a node's transform into a scale, which each shape bakes into its own
 * dimensions, and a rotation and position applied afterwards. Closest points and triangles are
 * therefore computed in a frame that is scaled but not rotated, then carried to the world by
 * ClosestPoint or AppendTransformed. Setters store a value, clamped where a range applies, and
 * call ShapeChanged, which reaches the server only while the collider has state there. Registered
 * fields are bound directly and don't pass through the setters, so Validate repeats the range
 * checks.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/physics/internal/bullet_parts.h"
#include "platform/physics/physics_server.h"
#include "platform/physics/rigid_body.h"

namespace volley {

namespace {

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxOf(Vector3 v) { return std::max(v.x, std::max(v.y, v.z)); }

// Registration reaches the protected designer fields through these.
struct BoxAccess : BoxCollider {
  using BoxCollider::center_;
  using BoxCollider::size_;
  using Collider::isTrigger_;
};
struct SphereAccess : SphereCollider {
  using Collider::isTrigger_;
  using SphereCollider::center_;
  using SphereCollider::radius_;
};
struct CapsuleAccess : CapsuleCollider {
  using CapsuleCollider::center_;
  using CapsuleCollider::direction_;
  using CapsuleCollider::height_;
  using CapsuleCollider::radius_;
  using Collider::isTrigger_;
};
struct MeshAccess : MeshCollider {
  using Collider::isTrigger_;
  using MeshCollider::primitive_;
  using MeshCollider::triangles_;
  using MeshCollider::vertices_;
};

// Splits the quad along its a-c diagonal; both triangles keep the winding of a, b, c, d.
void AddQuad(std::vector<int>& t, int a, int b, int c, int d) { t.insert(t.end(), {a, b, c, a, c, d}); }

// Unit box corners; every face wound so its normal points outward.
void UnitBox(std::vector<Vector3>& v, std::vector<int>& t) {
  v = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
       {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
  t.clear();
  AddQuad(t, 0, 3, 2, 1);  // -z
  AddQuad(t, 4, 5, 6, 7);  // +z
  AddQuad(t, 0, 4, 7, 3);  // -x
  AddQuad(t, 1, 2, 6, 5);  // +x
  AddQuad(t, 0, 1, 5, 4);  // -y
  AddQuad(t, 3, 7, 6, 2);  // +y
}

// A sphere of `radius` split at its equator and pushed apart by `half`
// along `axis`: a capsule, or a sphere when half is zero.
void Capsule(float radius, float half, int axis, std::vector<Vector3>& v, std::vector<int>& t) {
  const int rings = 8, segments = 12;
  v.clear();
  t.clear();
  auto place = [&](float a, float b, float c) {
    // a runs along the axis.
    Vector3 p;
    // The other two coordinates follow in cyclic order, which keeps the frame's handedness. The
    // winding chosen below thus points outward for all three axes.
    p[axis] = a;
    p[(axis + 1) % 3] = b;
    p[(axis + 2) % 3] = c;
    return p;
  };
  for (int r = 0; r <= rings; r++) {
    float phi = kPi * static_cast<float>(r) / rings;  // 0 at the +axis pole
    // With radius 0.5 and half 1, ring 0 lies at 1.5, the equator (ring 4) at 1 and ring 5 at
    // about -1.19. The band between rings 4 and 5 becomes the capsule's side, so no extra ring is
    // needed.
    float along = std::cos(phi) * radius + (r <= rings / 2 ? half : -half);
    float ring = std::sin(phi) * radius;
    for (int s = 0; s < segments; s++) {
      float th = 2 * kPi * static_cast<float>(s) / segments;
      v.push_back(place(along, ring * std::cos(th), ring * std::sin(th)));
    }
  }
  for (int r = 0; r < rings; r++)
    for (int s = 0; s < segments; s++) {
      // The modulo closes the seam: for r = 0 and s = 11, a is 11, b is 0, c is 23 and d is 12.
      int a = r * segments + s, b = r * segments + (s + 1) % segments;
      int c = a + segments, d = b + segments;
      // Outward with a = pole side; degenerate triangles at the poles are harmless.
      t.insert(t.end(), {a, d, b, a, c, d});
    }
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
  Vector3 ab = b - a;
  float len2 = ab.SqrMagnitude();
  // A segment of no length gives its start point instead of dividing by zero. This happens for a
  // capsule whose straight part has shrunk to nothing.
  float f = len2 > 0 ? Clamp01(Vector3::Dot(p - a, ab) / len2) : 0;
  return a + ab * f;
}

Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  // Ericson, Real-Time Collision Detection 5.1.5.
  Vector3 ab = b - a, ac = c - a, ap = p - a;
  // The tests run from corners to edges to the face, and each relies on the earlier ones having
  // failed. The dot products d1 to d6 place p along ab and ac as seen from a, b and c.
  float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = p - b;
  float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled weights of c, b and a. One that is not positive puts p beyond
  // the opposite edge. For a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.5,-1,0), vc is -1 and
  // the answer is halfway along ab.
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vector3 cp = p - c;
  float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // p projects inside the face. With the same triangle and p = (0.25, 0.25, 1), va is 0.5 and vb
  // and vc are 0.25, which gives (0.25, 0.25, 0).
  float denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

ShapePose WorldShapePose(const Collider& c) {
  const Node* n = c.node();
  // Sizes use the absolute scale, but the centre below uses the signed one. With x scale -2 and
  // centre x 1, the shape is twice as wide and sits at -2, so mirroring moves it without giving it
  // a negative size.
  Vector3 scale = Abs(n->lossyScale());
  ShapePose p;
  p.scale = scale;
  p.rotation = n->rotation() * c.shapeRotation();
  p.position = n->position() + n->rotation() * Vector3::Scale(c.shapeCenter(), n->lossyScale());
  return p;
}

// ---- Collider ----

Collider::Collider(const Collider& o) : Component(o), isTrigger_(o.isTrigger_) {}

Collider::~Collider() {
  // Covers a collider that is destroyed while it still has server state. Get() is tested because
  // there may be no server to tell.
  if (*state_)
    if (auto* s = PhysicsServer::Get()) s->RemoveCollider(this);
}

void Collider::SetTrigger(bool t) {
  // Setting the same value again must not trouble the server with a shape change.
  if (t == isTrigger_) return;
  isTrigger_ = t;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  if (*state_)
    if (auto* s = PhysicsServer::Get()) s->ColliderChanged(this);
}

void Collider::OnEnabled() {
  if (auto* s = PhysicsServer::Get()) s->AddCollider(this);
}
void Collider::OnDisabled() {
  if (auto* s = PhysicsServer::Get()) s->RemoveCollider(this);
}
void Collider::OnDestroyed() {
  if (auto* s = PhysicsServer::Get()) s->RemoveCollider(this);
}

RigidBody* Collider::attachedRigidBody() const {
  // The search starts at the collider's own object and the nearest body decides. If that one is
  // inactive or disabled the result is null, even when a parent further up has an active body.
  for (const SceneObject* o = object(); o; o = o->parent())
    if (auto* b = o->GetComponent<RigidBody>()) return b->isActiveAndEnabled() ? b : nullptr;
  return nullptr;
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
  ShapePose pose = WorldShapePose(*this);
  // Only position and rotation are undone. The scale stays in the shape, so the nearest point in
  // this frame is also the nearest in the world.
  Vector3 local = Quaternion::Inverse(pose.rotation) * (p - pose.position);
  return pose.position + pose.rotation * LocalClosestPoint(local, pose.scale);
}

Bounds Collider::bounds() const {
  std::vector<Vector3> v;
  std::vector<int> t;
  // The box is taken from the triangles, so for spheres and capsules it encloses their faceted
  // mesh.
  AppendWorldTriangles(v, t);
  Bounds b(node()->position(), Vector3::Zero());
  if (v.empty()) return b;
  // Starts from a vertex rather than the node's position; otherwise a shape set off from its node
  // would get a box reaching back to it. A shape without vertices keeps the empty box at the node.
  b = Bounds(v[0], Vector3::Zero());
  for (Vector3 p : v) b.Encapsulate(p);
  return b;
}

namespace {
void AppendTransformed(const Collider& c, std::vector<Vector3>& verts, std::vector<int>& tris) {
  ShapePose pose = WorldShapePose(c);
  // LocalTriangles overwrites its outputs, so it fills scratch lists and the caller's earlier
  // geometry survives.
  std::vector<Vector3> v;
  std::vector<int> t;
  c.LocalTriangles(pose.scale, v, t);
  // Indices are shifted past the vertices already there: after a box of 8 vertices, the next
  // shape's index 0 becomes 8.
  int base = static_cast<int>(verts.size());
  for (Vector3 p : v) verts.push_back(pose.position + pose.rotation * p);
  for (int i : t) tris.push_back(base + i);
}
}  // namespace

// ---- BoxCollider ----

void BoxCollider::SetCenter(Vector3 c) {
  center_ = c;
  ShapeChanged();
}
void BoxCollider::SetSize(Vector3 s) {
  size_ = Vector3::Max(s, Vector3::Zero());
  ShapeChanged();
}
void BoxCollider::AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const {
  AppendTransformed(*this, verts, tris);
}
Vector3 BoxCollider::LocalClosestPoint(Vector3 p, Vector3 scale) const {
  Vector3 half = Vector3::Scale(size_, scale) * 0.5f;
  // Clamps each coordinate to the box. With half sizes of 1, (3, 0.5, 0) gives (1, 0.5, 0), and a
  // point inside comes back unchanged.
  return Vector3::Min(Vector3::Max(p, -half), half);
}
void BoxCollider::LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const {
  UnitBox(verts, tris);
  Vector3 size = Vector3::Scale(size_, scale);
  for (auto& v : verts) v = Vector3::Scale(v, size);
}
float BoxCollider::Volume(Vector3 scale) const {
  Vector3 s = Vector3::Scale(size_, scale);
  return s.x * s.y * s.z;
}
void BoxCollider::Validate(FieldErrors& errors) const {
  if (size_.x < 0 || size_.y < 0 || size_.z < 0) errors.Fail("size", "a size with no negative component");
}
VOLLEY_REGISTER(BoxCollider) {
  t.Field("isTrigger", &BoxAccess::isTrigger_);
  t.Field("center", &BoxAccess::center_);
  t.Field("size", &BoxAccess::size_);
}

// ---- SphereCollider ----

void SphereCollider::SetCenter(Vector3 c) {
  center_ = c;
  ShapeChanged();
}
void SphereCollider::SetRadius(float r) {
  radius_ = std::max(0.0f, r);
  ShapeChanged();
}
void SphereCollider::AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const {
  AppendTransformed(*this, verts, tris);
}
// A sphere stays a sphere under uneven scale by taking the largest component: radius 0.5 at scale
// (1, 3, 2) becomes 1.5.
float SphereCollider::ScaledRadius(Vector3 scale) const { return radius_ * MaxOf(scale); }
Vector3 SphereCollider::LocalClosestPoint(Vector3 p, Vector3 scale) const {
  float r = ScaledRadius(scale);
  float d = p.Magnitude();
  // The first branch also catches a point at the centre, where d is 0, so the division never sees
  // a zero.
  return d <= r ? p : p * (r / d);
}
void SphereCollider::LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const {
  Capsule(ScaledRadius(scale), 0, 1, verts, tris);
}
float SphereCollider::Volume(Vector3 scale) const {
  float r = ScaledRadius(scale);
  return 4.0f / 3.0f * kPi * r * r * r;
}
void SphereCollider::Validate(FieldErrors& errors) const {
  if (radius_ < 0) errors.Fail("radius", "a radius of at least 0");
}
VOLLEY_REGISTER(SphereCollider) {
  t.Field("isTrigger", &SphereAccess::isTrigger_);
  t.Field("center", &SphereAccess::center_);
  t.Field("radius", &SphereAccess::radius_);
}

// ---- CapsuleCollider ----

void CapsuleCollider::ScaledDims(Vector3 scale, float& r, float& half) const {
  // The radius grows with the larger of the two scales across the axis. The height includes both
  // caps, so half is what remains of half the height after one radius. Radius 0.5 and height 2
  // along y at scale (1, 2, 1) give r = 0.5 and half = 1.5. A height under two radii gives half =
  // 0, a sphere.
  float across = std::max(scale[(direction_ + 1) % 3], scale[(direction_ + 2) % 3]);
  r = radius_ * across;
  half = std::max(0.0f, height_ * scale[direction_] * 0.5f - r);
}
void CapsuleCollider::SetCenter(Vector3 c) {
  center_ = c;
  ShapeChanged();
}
void CapsuleCollider::SetRadius(float r) {
  radius_ = std::max(0.0f, r);
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
  height_ = std::max(0.0f, h);
  ShapeChanged();
}
void CapsuleCollider::SetDirection(int d) {
  // The direction is used as an index into vectors, so it must stay within 0 to 2.
  direction_ = std::clamp(d, 0, 2);
  ShapeChanged();
}
void CapsuleCollider::AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const {
  AppendTransformed(*this, verts, tris);
}
Vector3 CapsuleCollider::LocalClosestPoint(Vector3 p, Vector3 scale) const {
  float r, half;
  ScaledDims(scale, r, half);
  Vector3 a, b;
  a[direction_] = -half;
  b[direction_] = half;
  // Every point within r of the axis segment is inside the capsule, so the problem reduces to a
  // sphere around the nearest axis point.
  Vector3 onAxis = ClosestOnSegment(a, b, p);
  Vector3 d = p - onAxis;
  float len = d.Magnitude();
  return len <= r ? p : onAxis + d * (r / len);
}
void CapsuleCollider::LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const {
  float r, half;
  ScaledDims(scale, r, half);
  Capsule(r, half, direction_, verts, tris);
}
float CapsuleCollider::Volume(Vector3 scale) const {
  float r, half;
  ScaledDims(scale, r, half);
  // A cylinder of length 2 * half plus the two caps, which together make one full sphere.
  return kPi * r * r * (2 * half) + 4.0f / 3.0f * kPi * r * r * r;
}
void CapsuleCollider::Validate(FieldErrors& errors) const {
  if (radius_ < 0) errors.Fail("radius", "a radius of at least 0");
  if (height_ < 0) errors.Fail("height", "a height of at least 0");
  if (direction_ < 0 || direction_ > 2) errors.Fail("direction", "0, 1 or 2 (the x, y or z axis)");
}
VOLLEY_REGISTER(CapsuleCollider) {
  t.Field("isTrigger", &CapsuleAccess::isTrigger_);
  t.Field("center", &CapsuleAccess::center_);
  t.Field("radius", &CapsuleAccess::radius_);
  t.Field("height", &CapsuleAccess::height_);
  t.Field("direction", &CapsuleAccess::direction_);
}

// ---- MeshCollider ----

bool PrimitiveMesh(const std::string& name, std::vector<Vector3>& verts, std::vector<int>& tris) {
  tris.clear();
  if (name == "plane") {
    // A 10 by 10 square at y = 0, wound so that its normal points to +y.
    verts = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    AddQuad(tris, 0, 3, 2, 1);
    return true;
  }
  if (name == "quad") {
    // A unit square in the xy plane, wound so that its normal points to -z.
    verts = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    AddQuad(tris, 0, 3, 2, 1);
    return true;
  }
  if (name == "box") {
    UnitBox(verts, tris);
    return true;
  }
  return false;
}

namespace {
// The mesh the collider stands for, primitive or listed.
void MeshOf(const std::string& primitive, const std::vector<Vector3>& v, const std::vector<int>& t,
            std::vector<Vector3>& outV, std::vector<int>& outT) {
  // A known primitive name wins over the listed mesh; an unknown one falls through to the lists.
  if (!primitive.empty() && PrimitiveMesh(primitive, outV, outT)) return;
  outV = v;
  outT.clear();
  // Triangles with an index outside the vertex list are dropped, and so are one or two leftover
  // indices: 7 indices yield at most two triangles. LocalClosestPoint relies on this when it
  // indexes vertices without a check.
  int n = static_cast<int>(v.size());
  for (size_t i = 0; i + 2 < t.size(); i += 3)
    if (t[i] >= 0 && t[i] < n && t[i + 1] >= 0 && t[i + 1] < n && t[i + 2] >= 0 && t[i + 2] < n)
      outT.insert(outT.end(), {t[i], t[i + 1], t[i + 2]});
}
}  // namespace

const std::vector<Vector3>& MeshCollider::vertices() const { return vertices_; }
const std::vector<int>& MeshCollider::triangles() const { return triangles_; }
void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
  // The name has to be cleared, because MeshOf would otherwise go on using the primitive and
  // ignore the new lists.
  primitive_.clear();
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  ShapeChanged();
}
void MeshCollider::SetPrimitive(const std::string& name) {
  if (!PrimitiveMesh(name, vertices_, triangles_)) {
    Log::Error("MeshCollider on '" + object()->name + "': unknown primitive '" + name + "'");
    return;
  }
  primitive_ = name;
  ShapeChanged();
}
void MeshCollider::AppendWorldTriangles(std::vector<Vector3>& verts, std::vector<int>& tris) const {
  AppendTransformed(*this, verts, tris);
}
Vector3 MeshCollider::LocalClosestPoint(Vector3 p, Vector3 scale) const {
  std::vector<Vector3> v;
  std::vector<int> t;
  LocalTriangles(scale, v, t);
  // Without triangles the query point itself is returned. Unlike the solid shapes, a mesh answers
  // with a point on its surface even when p lies inside a closed one.
  Vector3 best = p;
  float bestD = std::numeric_limits<float>::max();
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    Vector3 q = ClosestOnTriangle(p, v[t[i]], v[t[i + 1]], v[t[i + 2]]);
    float d = (q - p).SqrMagnitude();
    // The strict comparison keeps the first triangle on a tie, such as a point nearest to a shared
    // edge.
    if (d < bestD) {
      bestD = d;
      best = q;
    }
  }
  return best;
}
void MeshCollider::LocalTriangles(Vector3 scale, std::vector<Vector3>& verts, std::vector<int>& tris) const {
  MeshOf(primitive_, vertices_, triangles_, verts, tris);
  for (auto& p : verts) p = Vector3::Scale(p, scale);
}
void MeshCollider::Validate(FieldErrors& errors) const {
  std::vector<Vector3> v;
  std::vector<int> t;
  // With a primitive named, only the name is checked, and the lists are not looked at.
  if (!primitive_.empty()) {
    if (!PrimitiveMesh(primitive_, v, t)) errors.Fail("primitive", "\"plane\", \"quad\" or \"box\"");
    return;
  }
  if (triangles_.empty()) {
    errors.Fail("triangles", "a non-empty list of vertex indices, three per triangle (or a \"primitive\")");
    return;
  }
  // Doesn't return, so an incomplete triangle and a bad index can both be reported in one pass.
  if (triangles_.size() % 3 != 0) errors.Fail("triangles", "three vertex indices per triangle");
  for (int i : triangles_)
    if (i < 0 || i >= static_cast<int>(vertices_.size())) {
      // Stops at the first bad index, so a broken list gives one message. With 4 vertices and an
      // index of 9 it asks for 0 to 3 and names 9.
      errors.Fail("triangles", "vertex indices from 0 to " + std::to_string(static_cast<int>(vertices_.size()) - 1) +
                                   " (found " + std::to_string(i) + ")");
      return;
    }
}
VOLLEY_REGISTER(MeshCollider) {
  t.Field("isTrigger", &MeshAccess::isTrigger_);
  t.Field("primitive", &MeshAccess::primitive_);
  t.Field("vertices", &MeshAccess::vertices_);
  t.Field("triangles", &MeshAccess::triangles_);
}

}  // namespace volley
