// The persistent key/value store: integers, floats and texts under text keys.
// Every write reaches the disk at once and atomically; a store file that
// cannot be read is moved aside, never overwritten.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace volley {

class Store {
 public:
  using Value = std::variant<int, float, std::string>;

  // Reads DIR/settings.json; a damaged file is renamed with a ".corrupt-TIME"
  // suffix and a warning, and the store starts empty.
  static void Open(const std::string& dataDir);
  static void Close();
  static std::string FilePath();

  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static const std::map<std::string, Value>& entries();

  // Parses store text; false with a reason when it is not a store.
  static bool Parse(const std::string& text, std::map<std::string, Value>& out, std::string& why);
  static std::string Serialize(const std::map<std::string, Value>& entries);
};

}  // namespace volley
