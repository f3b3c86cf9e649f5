// Content building from an already parsed document: the loader's own entry,
// and the one tests and fuzzing use.
#pragma once

#include <string>
#include <vector>

#include "platform/core/json.h"

namespace volley {

class SceneObject;
class World;

// Builds the list of objects `objects`, found at `pointer` in `doc`, into
// `world`; on an error nothing half-built stays behind.
std::vector<SceneObject*> BuildObjects(const JsonDoc& doc, const Json& objects, const std::string& pointer,
                                       World& world);

}  // namespace volley
