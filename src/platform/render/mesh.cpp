/*
 * Builds the primitive shapes from a few numbers and hands them out as shared constants.
 * Flat-faced shapes are put together from quads and round ones by turning a profile around the y
 * axis; both go through a Builder that fills the vertex, normal and index lists and works out the
 * bounds last. Primitive and Coarse each build their whole table on the first call, using the same
 * makers. Triangles a, b, c must wind so that (b - a) x (c - a) points outward.
 */
#include "platform/render/mesh.h"

#include <cmath>

namespace volley {

const std::vector<std::pair<const char*, PrimitiveType>>& EnumNames(PrimitiveType*) {
  static const std::vector<std::pair<const char*, PrimitiveType>> names = {
      {"box", PrimitiveType::Box},           {"sphere", PrimitiveType::Sphere}, {"capsule", PrimitiveType::Capsule},
      {"cylinder", PrimitiveType::Cylinder}, {"plane", PrimitiveType::Plane},   {"cone", PrimitiveType::Cone},
      {"quad", PrimitiveType::Quad}};
  return names;
}

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds = Bounds();
    return;
  }
  Vector3 mn = vertices[0], mx = vertices[0];
  for (auto& v : vertices) {
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  bounds.SetMinMax(mn, mx);
}

namespace {
constexpr float kPi = 3.14159265358979f;

// Each Quad call adds four vertices of its own, so neighbouring faces keep separate normals and
// their edges stay sharp. Done moves the mesh out, so a Builder serves for one mesh.
struct Builder {
  Mesh m;
  unsigned Add(Vector3 p, Vector3 n) {
    m.vertices.push_back(p);
    m.normals.push_back(n.Normalized());
    return static_cast<unsigned>(m.vertices.size() - 1);
  }
  void Tri(unsigned a, unsigned b, unsigned c) { m.triangles.insert(m.triangles.end(), {a, b, c}); }
  // A quad a-b-c-d, counter-clockwise seen from where n points.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    unsigned i = Add(a, n), j = Add(b, n), k = Add(c, n), l = Add(d, n);
    Tri(i, j, k);
    Tri(i, k, l);
  }
  Mesh Done() {
    m.RecalculateBounds();
    return std::move(m);
  }
};

Mesh MakeBox() {
  Builder b;
  const Vector3 axes[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
  for (int a = 0; a < 3; a++)
    for (int s = -1; s <= 1; s += 2) {
      Vector3 n = axes[a] * static_cast<float>(s);
      Vector3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      // u x v points along the positive axis, so the negative face swaps them to keep its winding
      // outward: Y x Z is +X, and Z x Y is -X.
      if (s < 0) std::swap(u, v);
      Vector3 c = n * 0.5f;
      b.Quad(c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f, c + u * 0.5f + v * 0.5f, c - u * 0.5f + v * 0.5f, n);
    }
  return b.Done();
}

// A surface of revolution around y: profile points (radius, y) from bottom to top.
Mesh Revolve(const std::vector<Vector2>& profile, int segments, bool capBottom, bool capTop) {
  Builder b;
  size_t rings = profile.size();
  for (size_t r = 0; r < rings; r++)
    for (int s = 0; s <= segments; s++) {
      // The last step repeats the ring's first position, so 8 segments give 9 vertices and the
      // band loop can use i + 1 without wrapping.
      float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      Vector3 dir{std::sin(a), 0, std::cos(a)};
      Vector3 p = dir * profile[r].x + Vector3{0, profile[r].y, 0};
      // The normal is perpendicular to the profile's slope.
      Vector2 prev = profile[r > 0 ? r - 1 : r], next = profile[r + 1 < rings ? r + 1 : r];
      Vector2 t = next - prev;
      // This is the slope (dr, dy) turned by a right angle: a cylinder's (0, 2) gives a level
      // normal, a cone's (-0.5, 1) one that leans up.
      Vector3 n = dir * t.y + Vector3{0, -t.x, 0};
      if (n.SqrMagnitude() < 1e-12f) n = Vector3{0, profile[r].y > 0 ? 1.0f : -1.0f, 0};
      b.Add(p, n);
    }
  unsigned stride = static_cast<unsigned>(segments + 1);
  for (unsigned r = 0; r + 1 < rings; r++)
    for (unsigned s = 0; s < static_cast<unsigned>(segments); s++) {
      unsigned i = r * stride + s, j = i + 1, k = i + stride, l = k + 1;
      // At a pole one triangle of the pair has no area: leave it out.
      if (profile[r].x > 0) b.Tri(i, j, l);
      if (profile[r + 1].x > 0) b.Tri(i, l, k);
    }
  auto cap = [&](float y, float radius, bool up) {
    Vector3 n = up ? Vector3::Up() : Vector3::Down();
    unsigned c = b.Add({0, y, 0}, n);
    unsigned first = static_cast<unsigned>(b.m.vertices.size());
    for (int s = 0; s <= segments; s++) {
      float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      b.Add({std::sin(a) * radius, y, std::cos(a) * radius}, n);
    }
    for (unsigned s = 0; s < static_cast<unsigned>(segments); s++) {
      if (up)
        b.Tri(c, first + s, first + s + 1);
      else
        b.Tri(c, first + s + 1, first + s);
    }
  };
  if (capBottom) cap(profile.front().y, profile.front().x, false);
  if (capTop) cap(profile.back().y, profile.back().x, true);
  return b.Done();
}

// Segment counts that are multiples of four keep the bounds at exactly 0.5.
Mesh MakeSphere(int rings, int segments) {
  std::vector<Vector2> p;
  for (int i = 0; i <= rings; i++) {
    float a = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rings);
    // The poles need an exact zero: Revolve compares the radius with 0 to skip the empty
    // triangles, and a rounded cosine could miss it.
    p.push_back({i == 0 || i == rings ? 0.0f : 0.5f * std::cos(a), 0.5f * std::sin(a)});
  }
  return Revolve(p, segments, false, false);
}

Mesh MakeCapsule(int half, int segments) {
  std::vector<Vector2> p;
  for (int i = 0; i <= half; i++) {
    float a = -kPi / 2 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(half);
    p.push_back({i == 0 ? 0.0f : 0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a)});
  }
  // The ring of radius 0.5 appears twice, at y -0.5 and 0.5, and the band between the two is the
  // straight wall.
  for (int i = 0; i <= half; i++) {
    float a = (kPi / 2) * static_cast<float>(i) / static_cast<float>(half);
    p.push_back({i == half ? 0.0f : 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  return Revolve(p, segments, false, false);
}

Mesh MakeCylinder(int segments) { return Revolve({{0.5f, -1}, {0.5f, 1}}, segments, true, true); }
// The base sits at y 0, so a cone stands on its origin while a cylinder is centred on it.
Mesh MakeCone(int segments) { return Revolve({{0.5f, 0}, {0, 1}}, segments, true, false); }

Mesh MakePlane() {
  Builder b;
  b.Quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, Vector3::Up());
  return b.Done();
}

Mesh MakeQuad() {
  Builder b;
  b.Quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, Vector3::Back());
  return b.Done();
}
}  // namespace

const Mesh& Mesh::Primitive(PrimitiveType type) {
  // The order must match PrimitiveType, whose value is the index.
  static const Mesh meshes[] = {MakeBox(),   MakeSphere(6, 8), MakeCapsule(2, 8), MakeCylinder(8),
                                MakePlane(), MakeCone(8),      MakeQuad()};
  return meshes[static_cast<int>(type)];
}

// A sphere drops from 80 triangles to 36. Six segments also make the round shapes narrower along
// x, reaching 0.433 instead of 0.5.
const Mesh& Mesh::Coarse(PrimitiveType type) {
  static const Mesh meshes[] = {MakeBox(),   MakeSphere(4, 6), MakeCapsule(1, 6), MakeCylinder(6),
                                MakePlane(), MakeCone(6),      MakeQuad()};
  return meshes[static_cast<int>(type)];
}

}  // namespace volley
