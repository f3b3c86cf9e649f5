// The stored settings and their default values.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/math.h"

namespace volley {

enum class Data : int { Level = 0, Vibration = 1, FirstLaunch = 2 };

// The key text in the store: the member's name.
const char* DataKey(Data key);

// The type of a default decides how its setting is stored and read.
using DataValue = std::variant<bool, int, float, std::string, Vector3>;

// The defaults of the stored settings: a map from Data to a default, kept
// as a short list of rows so that this header reads no map.
class DataDefaults {
 public:
  DataDefaults(std::initializer_list<std::pair<Data, DataValue>> rows);
  // The row's default, or null for a setting with no row.
  const DataValue* find(Data key) const;

 private:
  std::vector<std::pair<Data, DataValue>> rows_;
};

}  // namespace volley
