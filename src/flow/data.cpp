#include "flow/data.h"

namespace volley {

DataDefaults::DataDefaults(std::initializer_list<std::pair<Data, DataValue>> rows) {
  for (const auto& row : rows)
    if (!find(row.first)) rows_.push_back(row);  // the first of two rows for a key holds, as in a map
}

const DataValue* DataDefaults::find(Data key) const {
  for (const auto& row : rows_)
    if (row.first == key) return &row.second;
  return nullptr;
}

const char* DataKey(Data key) {
  switch (key) {
    case Data::Level:
      return "Level";
    case Data::Vibration:
      return "Vibration";
    case Data::FirstLaunch:
      return "FirstLaunch";
  }
  return "";
}

}  // namespace volley
