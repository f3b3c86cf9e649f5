// One row of a colour table: pixels of `color` place copies of `prefab`.
#pragma once

#include "platform/core/field_traits.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace volley {

struct ColorToPrefab {
  Color color;
  Ref<SceneObject> prefab;

  static void Describe(RecordBuilder<ColorToPrefab>& b);
};

}  // namespace volley
