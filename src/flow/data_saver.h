// Whole records as pretty-printed JSON files under data/ in the app's data
// folder. Failures become warnings, never errors for the caller.
#pragma once

#include <optional>
#include <string>

#include "platform/core/json.h"

namespace volley {

class DataSaver {
 public:
  DataSaver() = delete;

  // T converts with nlohmann's to_json/from_json.
  template <class T>
  static void saveData(const T& dataToSave, const std::string& dataFileName) {
    Json j = dataToSave;
    SaveText(j.dump(4, ' ', true), dataFileName);
  }

  // No record when the file is missing or cannot be read; text that is not
  // the record's JSON throws, as the parser does.
  template <class T>
  static std::optional<T> loadData(const std::string& dataFileName) {
    std::optional<std::string> text = LoadText(dataFileName);
    if (!text) return std::nullopt;
    return ParseJsonValue(*text).template get<T>();
  }

  static bool deleteData(const std::string& dataFileName);

  // data/NAME.txt in the persistent data folder.
  static std::string FilePath(const std::string& dataFileName);

 private:
  static void SaveText(const std::string& asciiJson, const std::string& dataFileName);
  static std::optional<std::string> LoadText(const std::string& dataFileName);
};

}  // namespace volley
