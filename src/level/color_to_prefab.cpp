/*
 * Binds the keys of a colour-table row to its colour and template.
 */
#include "level/color_to_prefab.h"

#include "platform/core/fields.h"

namespace volley {

void ColorToPrefab::Describe(RecordBuilder<ColorToPrefab>& b) {
  b.Field("color", &ColorToPrefab::color).Field("prefab", &ColorToPrefab::prefab);
}

}  // namespace volley
