// Walkable (or blocking) geometry that is not a collider: a box or a flat
// quad in its node's space. NavMeshSurface collects it like a collider.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/component.h"

namespace volley {

struct NavGeometry;

enum class NavSourceShape { Box, Quad };

class NavMeshSource : public Component {
  VOLLEY_COMPONENT(NavMeshSource)
 public:
  NavSourceShape shape = NavSourceShape::Box;
  Vector3 center;
  Vector3 size{1, 1, 1};  // a quad uses x and z

  void AppendWorldTriangles(NavGeometry& out) const;
  void Validate(FieldErrors& errors) const override;
};

const std::vector<std::pair<const char*, NavSourceShape>>& EnumNames(NavSourceShape*);

}  // namespace volley
