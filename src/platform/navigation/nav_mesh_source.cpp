/*
 * Turns a box or quad placed on a node into world-space geometry for the mesh build, and describes
 * its fields for registration and validation.
 */
#include "platform/navigation/nav_mesh_source.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/navigation/nav_mesh.h"

namespace volley {

// The pointer argument is never read; its type alone picks this overload for the enum.
const std::vector<std::pair<const char*, NavSourceShape>>& EnumNames(NavSourceShape*) {
  static const std::vector<std::pair<const char*, NavSourceShape>> names = {{"Box", NavSourceShape::Box},
                                                                            {"Quad", NavSourceShape::Quad}};
  return names;
}

void NavMeshSource::AppendWorldTriangles(NavGeometry& out) const {
  const Matrix4& m = node()->localToWorldMatrix();
  if (shape == NavSourceShape::Box)
    out.AddBox(m, center, size);
  else
    out.AddQuad(m, center, Vector2(size.x, size.z));
}

void NavMeshSource::Validate(FieldErrors& errors) const {
  // Written as !(size >= 0) so that NaN fails too. Returning at the first bad axis reports the
  // field once.
  for (int i = 0; i < 3; i++)
    if (!(size[i] >= 0) || !std::isfinite(size[i])) {
      errors.Fail("size", "sizes of 0 or more");
      return;
    }
}

VOLLEY_REGISTER(NavMeshSource) {
  t.Field("shape", &NavMeshSource::shape);
  t.Field("center", &NavMeshSource::center);
  t.Field("size", &NavMeshSource::size);
}

}  // namespace volley
