// The stored settings and their default values.
#pragma once

#include <string>
#include <variant>

#include "platform/core/math.h"

namespace volley {

enum class Data : int { Level = 0, Vibration = 1, FirstLaunch = 2 };

// The key text in the store: the member's name.
const char* DataKey(Data key);

// The type of a default decides how its setting is stored and read.
using DataValue = std::variant<bool, int, float, std::string, Vector3>;

}  // namespace volley
