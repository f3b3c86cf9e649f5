// Low-poly meshes: the built-in primitives, in the usual sizes (box 1,
// sphere diameter 1, capsule and cylinder 2 tall and 1 wide, plane 10 by 10
// facing up, quad 1 by 1 facing -z, cone 1 tall on a base of diameter 1).
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace volley {

enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane, Cone, Quad };
const std::vector<std::pair<const char*, PrimitiveType>>& EnumNames(PrimitiveType*);

struct Mesh {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;     // smooth normals, one per vertex
  std::vector<unsigned> triangles;  // counter-clockwise seen from outside
  Bounds bounds;                    // local

  // The shared, built-once primitive.
  static const Mesh& Primitive(PrimitiveType type);
  // The same shape with fewer faces, for the sun's shadow pass: a soft
  // shadow shows no facets.
  static const Mesh& Coarse(PrimitiveType type);
  void RecalculateBounds();
};

}  // namespace volley
