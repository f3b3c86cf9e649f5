#include "platform/core/store.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace volley {

namespace {
constexpr int kVersion = 1;

std::map<std::string, Store::Value> gEntries;
std::string gPath;
// Set when this run must not write the file: it could not be read, belongs
// to a newer game, or another copy of the game holds the lock.
bool gReadOnly = false;
// Top-level fields this build does not know, written back as they were read.
Json gExtra = Json::object();
int gLockFd = -1;
std::set<std::string> gTypeWarned;

std::string SerializeAll() {
  Json root = Json::parse(Store::Serialize(gEntries));
  for (auto& [k, v] : gExtra.items()) root[k] = v;
  return root.dump(2, ' ', true) + "\n";
}

void Save(const std::string& key) {
  if (!gPath.empty() && !gReadOnly) {
    Files::CreateDirectories(Files::DirectoryName(gPath));
    std::string error;
    if (!Files::WriteText(gPath, gExtra.empty() ? Store::Serialize(gEntries) : SerializeAll(), true, &error))
      Log::Warning("settings not saved: " + error);
#ifdef __EMSCRIPTEN__
    // In the browser the folder lives in IndexedDB: written through at once,
    // so a closed tab keeps it.
    else
      EM_ASM({
        if (Module.volleyFlushData) Module.volleyFlushData();
      });
#endif
  }
  auto it = gEntries.find(key);
  if (it == gEntries.end())
    Trace::Event("setting", {{"key", key}, {"value", nullptr}});
  else
    std::visit([&](auto&& v) { Trace::Event("setting", {{"key", key}, {"value", v}}); }, it->second);
}

// Keys given twice in one object, which the parser settles silently by
// taking the last: "entry 'Level'" inside "entries", "field 'x'" elsewhere.
class DuplicateKeys : public JsonSaxAcceptAll {
 public:
  std::vector<std::string> found;

  bool start_object(std::size_t) override {
    bool entries = stack_.size() == 1 && lastKey_ == "entries";
    stack_.push_back({{}, entries});
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    stack_.push_back({{}, false});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool key(string_t& k) override {
    if (stack_.size() <= 2 && !stack_.back().keys.insert(k).second)
      found.push_back((stack_.back().entries ? "entry '" : "field '") + k + "'");
    lastKey_ = k;
    return true;
  }

 private:
  struct Level {
    std::set<std::string> keys;
    bool entries;
  };
  std::vector<Level> stack_;
  std::string lastKey_;
};

const char* KindName(const Store::Value& v) {
  if (std::holds_alternative<int>(v)) return "a whole number";
  if (std::holds_alternative<float>(v)) return "a float";
  return "a text";
}

// Once per key and run: a stored value of another kind than the one asked
// for reads as the caller's default.
void WarnKind(const std::string& key, const Store::Value& stored, const char* asked) {
  if (!gTypeWarned.insert(key).second) return;
  Log::Warning(gPath + ": '" + key + "' is stored as " + KindName(stored) + " but read as " + asked +
               "; the default is used");
}

void ReleaseLock() {
  if (gLockFd >= 0) ::close(gLockFd);
  gLockFd = -1;
}

// The data folder must be a folder this run can make; false with one
// warning when it is a file or lies under one.
bool DataFolderUsable(const std::string& dataDir) {
  if (Files::CreateDirectories(dataDir)) return true;
  Log::Warning("data folder " + dataDir + " is not a folder that can be made (" + std::strerror(errno) +
               "); settings and data will not be saved");
  return false;
}

// The store's writer holds an advisory lock on DIR/settings.json.lock for
// the whole run; a second copy of the game on the same folder reads the
// settings but does not write them, so neither undoes the other's progress.
bool TakeLock(const std::string& dataDir) {
  std::string lockPath = Files::Combine(dataDir, "settings.json.lock");
  gLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A folder that cannot hold the lock cannot hold the settings either;
  // the first save says so.
  if (gLockFd < 0) return true;
  if (::flock(gLockFd, LOCK_EX | LOCK_NB) == 0) return true;
  int err = errno;
  ReleaseLock();
  if (err == EWOULDBLOCK)
    Log::Warning(dataDir +
                 ": another copy of the game is using this data folder; this one runs read-only and "
                 "will not save settings");
  else
    Log::Warning(lockPath + ": cannot be locked (" + std::strerror(err) + "); settings will not be saved");
  return false;
}

}  // namespace

std::string Store::Serialize(const std::map<std::string, Value>& entries) {
  Json root = Json::object();
  Json& out = root["entries"] = Json::object();
  for (auto& [k, v] : entries) {
    if (std::holds_alternative<int>(v))
      out[k] = {{"int", std::get<int>(v)}};
    else if (std::holds_alternative<float>(v))
      out[k] = {{"float", std::get<float>(v)}};
    else
      out[k] = {{"text", std::get<std::string>(v)}};
  }
  root["version"] = 1;
  return root.dump(2, ' ', true) + "\n";
}

namespace {
struct FileFacts {
  long long version = kVersion;
  Json extra = Json::object();
};
}  // namespace

static bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out, std::string& why,
                         FileFacts* facts);

// A refused file leaves no entries behind, so a caller cannot half-use it.
bool Store::Parse(const std::string& text, std::map<std::string, Value>& out, std::string& why) {
  bool ok = ParseEntries(text, out, why, nullptr);
  if (!ok) out.clear();
  return ok;
}

// A file of a newer version is read as far as this build understands it:
// entries of kinds it does not know are passed over rather than refused.
static bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out, std::string& why,
                         FileFacts* facts) {
  out.clear();
  JsonDoc doc;
  try {
    doc = ParseJson(text, "");
  } catch (const ContentError& e) {
    // "<file>:LINE: ..." with an empty file name: keep "line LINE: ...".
    why = std::string("line ") + (e.what() + 1);
    return false;
  }
  const Json& root = doc.root;
  if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object()) {
    why = "line " + std::to_string(doc.LineOf(root.is_object() && root.contains("entries") ? "/entries" : "")) +
          ": expected an object with an \"entries\" object";
    return false;
  }
  bool newer = false;
  if (facts) {
    for (auto& [k, v] : root.items())
      if (k != "entries" && k != "version") facts->extra[k] = v;
    auto v = root.find("version");
    if (v != root.end() && v->is_number_integer() && v->get<long long>() > kVersion) {
      facts->version = v->get<long long>();
      facts->extra["version"] = *v;
      newer = true;
    }
  }
  for (auto it = root["entries"].begin(); it != root["entries"].end(); ++it) {
    const Json& e = it.value();
    // The line is looked up only for a refused entry: each look-up reads the text again.
    auto fail = [&](const std::string& expected) {
      if (newer) return true;
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the loop is left
      why = "line " + std::to_string(doc.LineOf(JsonPointerChild("/entries", it.key()))) + ": entry \"" + it.key() +
            "\": expected " + expected;
      return false;
    };
    const char* kinds = "{\"int\": N}, {\"float\": X} or {\"text\": S}";
    if (!e.is_object() || e.size() != 1) {
      if (fail(kinds)) continue;
      return false;
    }
    if (e.contains("int") && e["int"].is_number_integer()) {
      const Json& n = e["int"];
      // Unsigned values above the signed range must not wrap on the way in.
      bool fits = n.is_number_unsigned() ? n.get<unsigned long long>() <= INT32_MAX
                                         : n.get<long long>() >= INT32_MIN && n.get<long long>() <= INT32_MAX;
      if (!fits) {
        if (fail("a whole number from -2147483648 to 2147483647")) continue;
        return false;
      }
      out[it.key()] = static_cast<int>(n.get<long long>());
    } else if (e.contains("float") && e["float"].is_number()) {
      double v = e["float"].get<double>();
      if (!(std::fabs(v) <= FLT_MAX)) {
        if (fail("a number within the 32-bit float range")) continue;
        return false;
      }
      out[it.key()] = static_cast<float>(v);
    } else if (e.contains("text") && e["text"].is_string()) {
      out[it.key()] = e["text"].get<std::string>();
    } else if (!fail(kinds)) {
      return false;
    }
  }
  return true;
}

void Store::Open(const std::string& dataDir) {
  Close();
  gPath = Files::Combine(dataDir, "settings.json");
  if (!DataFolderUsable(dataDir) || !TakeLock(dataDir)) gReadOnly = true;
  std::string text, why;
  if (!Files::ReadText(gPath, text, &why)) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    // Not read is not damaged: the file stays as it is and is not written over.
    if (!gReadOnly) Log::Warning(gPath + ": " + why + "; running on defaults, settings will not be saved");
    gReadOnly = true;
    return;
  }
  FileFacts facts;
  if (ParseEntries(text, gEntries, why, &facts)) {
    DuplicateKeys dup;
    Json::sax_parse(text, &dup);
    for (const std::string& d : dup.found) {
      std::string message = gPath;
      message.append(": ").append(d).append(" is given more than once; the last is used");
      Log::Warning(message);
    }
    if (facts.version > kVersion) {
      if (!gReadOnly)
        Log::Warning(gPath + ": version " + std::to_string(facts.version) + " is newer than this game's " +
                     std::to_string(kVersion) + "; its settings are read but will not be saved");
      gReadOnly = true;
    }
    gExtra = std::move(facts.extra);
    return;
  }
  gEntries.clear();
  if (gReadOnly) return;
  std::string aside = gPath + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 1; Files::FileExists(aside); n++)
    aside = gPath + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(n);
  if (Files::Rename(gPath, aside))
    Log::Warning(gPath + ": " + why + "; kept as " + aside + ", starting on defaults");
  else {
    Log::Warning(gPath + ": " + why + "; could not move it aside, settings will not be saved");
    gPath.clear();
  }
}

void Store::Close() {
  gEntries.clear();
  gPath.clear();
  gReadOnly = false;
  gExtra = Json::object();
  gTypeWarned.clear();
  ReleaseLock();
}

std::string Store::FilePath() { return gPath; }

void Store::SetInt(const std::string& key, int value) {
  gEntries[key] = value;
  Save(key);
}
void Store::SetFloat(const std::string& key, float value) {
  gEntries[key] = value;
  Save(key);
}
void Store::SetString(const std::string& key, const std::string& value) {
  gEntries[key] = value;
  Save(key);
}

int Store::GetInt(const std::string& key, int defaultValue) {
  auto it = gEntries.find(key);
  if (it == gEntries.end()) return defaultValue;
  if (!std::holds_alternative<int>(it->second)) {
    WarnKind(key, it->second, "a whole number");
    return defaultValue;
  }
  return std::get<int>(it->second);
}
float Store::GetFloat(const std::string& key, float defaultValue) {
  auto it = gEntries.find(key);
  if (it == gEntries.end()) return defaultValue;
  if (!std::holds_alternative<float>(it->second)) {
    WarnKind(key, it->second, "a float");
    return defaultValue;
  }
  return std::get<float>(it->second);
}
std::string Store::GetString(const std::string& key, const std::string& defaultValue) {
  auto it = gEntries.find(key);
  if (it == gEntries.end()) return defaultValue;
  if (!std::holds_alternative<std::string>(it->second)) {
    WarnKind(key, it->second, "a text");
    return defaultValue;
  }
  return std::get<std::string>(it->second);
}
bool Store::HasKey(const std::string& key) { return gEntries.count(key) != 0; }
void Store::DeleteKey(const std::string& key) {
  if (gEntries.erase(key)) Save(key);
}
const std::map<std::string, Store::Value>& Store::entries() { return gEntries; }

}  // namespace volley
