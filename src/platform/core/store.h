// The persistent key/value store: integers, floats and texts under text keys.
// Every write reaches the disk at once and atomically; a store file that
// cannot be read is moved aside, never overwritten. One run writes the
// folder at a time: the writer locks the data folder itself.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace volley {

class Store {
 public:
  using Value = std::variant<int, float, std::string>;

  // Reads DIR/settings.json; a damaged file is renamed with a ".corrupt-TIME"
  // suffix and a warning, and the store starts empty. An entry that cannot
  // be read is left out with a warning naming it, the file as it was is
  // copied to ".corrupt-TIME", and every other entry is kept.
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

  // An integer key that only goes up, such as the level reached: before
  // each save the file is read again, and no save writes it lower than
  // another writer (another copy, a hand edit) put there during this run.
  // After the data folder was deleted under a running game, only a raise of
  // it makes the folder again. Lasts for the process.
  static bool KeepHighest(const std::string& key);
  // True once the data folder this run locked is gone from its path, or the
  // path names another folder; said once with a warning.
  static bool DataFolderDeleted();

  struct Skipped {
    std::string key;
    std::string why;  // "line N: entry \"KEY\": expected ..., got ..."
  };
  // Parses store text, leaving out the entries (and top-level fields) it
  // cannot read; false with a reason when the text is not a store at all.
  static bool Parse(const std::string& text, std::map<std::string, Value>& out, std::vector<Skipped>& skipped,
                    std::string& why);
  // The same, but any entry left out refuses the whole text.
  static bool Parse(const std::string& text, std::map<std::string, Value>& out, std::string& why);
  static std::string Serialize(const std::map<std::string, Value>& entries);
};

}  // namespace volley
