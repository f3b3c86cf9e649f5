#include "platform/core/store.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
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
constexpr const char* kLockName = "settings.json.lock";

std::map<std::string, Store::Value> gEntries;
std::string gPath;
std::string gDir;
// Set when this run must not write the file: it could not be read, belongs
// to a newer game, or another copy of the game holds the lock.
bool gReadOnly = false;
// Top-level fields this build does not know, written back as they were read.
Json gExtra = Json::object();
// The data folder itself is what is locked: deleting the lock file cannot
// undo it. The lock file is locked as well, for older games that know only it.
int gDirFd = -1;
int gLockFd = -1;
std::set<std::string> gTypeWarned;
// Keys whose value of another kind was copied aside before it was replaced.
std::set<std::string> gKindKept;
// The file as this run last read or wrote it; anything else found there at
// a save was written by someone else.
std::string gLastText;
bool gFolderGone = false;
bool gHigherWarned = false;
// The highest value of each only-rising key that another writer put in the
// file during this run: no save goes below it.
std::map<std::string, int> gFloors;

std::set<std::string>& HighestKeys() {
  static std::set<std::string> keys;
  return keys;
}

std::string SerializeAll() {
  if (gExtra.empty()) return Store::Serialize(gEntries);
  Json root = Json::parse(Store::Serialize(gEntries));
  for (auto& [k, v] : gExtra.items()) root[k] = v;
  return root.dump(2, ' ', true) + "\n";
}

std::string AsideName() {
  std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
  const std::string base = gPath + ".corrupt-" + stamp;
  std::string aside = base;
  for (int n = 1; Files::FileExists(aside); n++) aside = std::string(base).append("-").append(std::to_string(n));
  return aside;
}

// A copy of the file as it was, before this run writes over something in
// it that it cannot keep; the copy's name, or "" with a warning.
std::string KeepCopy(const std::string& text) {
  std::string aside = AsideName(), error;
  if (Files::WriteText(aside, text, true, &error)) return aside;
  Log::Warning(gPath + ": no copy could be kept (" + error + "); settings will not be saved");
  gReadOnly = true;
  return "";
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
  if (gDirFd >= 0) ::close(gDirFd);
  gLockFd = gDirFd = -1;
}

// The data folder must be a folder this run can make; false with one
// warning when it is a file or lies under one.
bool DataFolderUsable(const std::string& dataDir) {
  if (Files::CreateDirectories(dataDir)) return true;
  Log::Warning("data folder " + dataDir + " is not a folder that can be made (" + std::strerror(errno) +
               "); settings and data will not be saved");
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The store's writer holds an advisory lock on the data folder and on
// DIR/settings.json.lock for the whole run; a second copy of the game on
// the same folder reads the settings but does not write them, so neither
// undoes the other's progress. Whatever keeps the lock from being taken,
// this run is read-only and says so.
bool TakeLock(const std::string& dataDir) {
  std::string lockPath = Files::Combine(dataDir, kLockName);
  auto refuse = [&](const std::string& what, const std::string& why) {
    ReleaseLock();
    Log::Warning(what + ": cannot be locked (" + why + "); this copy runs read-only and will not save settings");
    return false;
  };
  // True when taken; else this run is read-only and has said why.
  auto lock = [&](int fd, const std::string& what, const char* holder) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    int err = errno;
    if (err != EWOULDBLOCK) return refuse(what, std::strerror(err));
    ReleaseLock();
    Log::Warning(dataDir + ": " + holder + " is using this data folder; this one runs read-only and will not save " +
                 "settings");
    return false;
  };
  // Only a folder or lock file swapped in between the open and the lock
  // (by an older game, or by hand) makes another round.
  for (int round = 0; round < 5; round++) {
    gDirFd = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gDirFd < 0) return refuse(dataDir, std::strerror(errno));
    if (!lock(gDirFd, dataDir, "another copy of the game")) return false;
    // Never through a link, and never a pipe or a device: the lock file
    // must not become a way to write somewhere else.
    gLockFd = ::openat(gDirFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (gLockFd < 0) {
      int err = errno;
      return refuse(lockPath, err == ELOOP ? "it is a symbolic link" : std::strerror(err));
    }
    struct stat held {};
    if (::fstat(gLockFd, &held) != 0 || !S_ISREG(held.st_mode)) return refuse(lockPath, "it is not a regular file");
    if (!lock(gLockFd, lockPath, "another copy of the game (an older one)")) return false;
    struct stat named {};
    struct stat dir {};
    struct stat dirNamed {};
    if (::fstatat(gDirFd, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, held) &&
        ::fstat(gDirFd, &dir) == 0 && ::stat(dataDir.c_str(), &dirNamed) == 0 && SameFile(dir, dirNamed))
      return true;
    ReleaseLock();
  }
  return refuse(lockPath, "it was replaced each time it was locked");
}

struct FileFacts {
  long long version = kVersion;
  Json extra = Json::object();
};

bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out,
                  std::vector<Store::Skipped>& skipped, std::string& why, FileFacts* facts);

// Before a save, the file is read again: its only-rising keys are never
// written lower than it holds, and what someone else put in it since this
// run read or wrote it that this run cannot keep is copied aside first.
// False when the file now belongs to a newer game.
bool TakeInChanges() {
  std::string text;
  if (!Files::ReadText(gPath, text)) return true;
  std::map<std::string, Store::Value> disk;
  std::vector<Store::Skipped> skipped;
  std::string why;
  FileFacts facts;
  bool ok = ParseEntries(text, disk, skipped, why, &facts);
  if (text != gLastText) {
    if (ok && facts.version > kVersion) {
      Log::Warning(gPath + ": now holds version " + std::to_string(facts.version) + ", newer than this game's " +
                   std::to_string(kVersion) + "; settings will not be saved");
      gReadOnly = true;
      return false;
    }
    if (!ok || !skipped.empty()) {
      std::string aside = KeepCopy(text);
      if (aside.empty()) return false;
      Log::Warning(gPath + ": was changed while the game ran and cannot all be read (" + (ok ? skipped[0].why : why) +
                   "); kept as " + aside);
    }
  }
  for (const std::string& key : HighestKeys()) {
    // Only a value someone else wrote sets a floor: this run's own writes
    // may still go down.
    auto d = disk.find(key);
    if (text != gLastText && d != disk.end() && std::holds_alternative<int>(d->second)) {
      auto [f, added] = gFloors.emplace(key, std::get<int>(d->second));
      if (!added) f->second = std::max(f->second, std::get<int>(d->second));
    }
    auto f = gFloors.find(key);
    if (f == gFloors.end()) continue;
    auto m = gEntries.find(key);
    if (m != gEntries.end() && !(std::holds_alternative<int>(m->second) && std::get<int>(m->second) < f->second))
      continue;
    if (m != gEntries.end() && !gHigherWarned) {
      gHigherWarned = true;
      std::string message = gPath;
      message.append(": holds '").append(key).append("' ").append(std::to_string(f->second));
      message.append(", higher than this run's ").append(std::to_string(std::get<int>(m->second)));
      Log::Warning(message.append("; the higher is kept"));
    }
    gEntries[key] = f->second;
  }
  return true;
}

// After the data folder was deleted under this run (the reset the README
// gives), nothing is saved until `raised`, a raise of an only-rising key:
// then the folder is made again and locked anew.
bool FolderStillOurs(bool raised) {
  if (!Store::DataFolderDeleted()) return true;
  if (!raised) return false;
  ReleaseLock();
  if (!DataFolderUsable(gDir) || !TakeLock(gDir)) {
    gReadOnly = true;
    return false;
  }
  gFolderGone = false;
  // Whatever is there now is someone else's.
  gLastText = std::string(1, '\0');
  return true;
}

void Write() {
  std::string error, text = SerializeAll();
  if (Files::WriteText(gPath, text, true, &error)) {
    gLastText = std::move(text);
#ifdef __EMSCRIPTEN__
    // In the browser the folder lives in IndexedDB: written through at once,
    // so a closed tab keeps it.
    EM_ASM({
      if (Module.volleyFlushData) Module.volleyFlushData();
    });
#endif
  } else {
    Log::Warning("settings not saved: " + error);
  }
}

void Save(const std::string& key, bool raised = false) {
  if (!gPath.empty() && !gReadOnly && FolderStillOurs(raised) && TakeInChanges()) Write();
  auto it = gEntries.find(key);
  if (it == gEntries.end())
    Trace::Event("setting", {{"key", key}, {"value", nullptr}});
  else
    std::visit([&](auto&& v) { Trace::Event("setting", {{"key", key}, {"value", v}}); }, it->second);
}

// A value of another kind is about to replace the stored one: the file as it
// is keeps it, once per key and run.
void Replace(const std::string& key, Store::Value value) {
  auto it = gEntries.find(key);
  if (it != gEntries.end() && it->second.index() != value.index() && !gReadOnly && !gPath.empty() &&
      gKindKept.insert(key).second) {
    std::string text;
    if (Files::ReadText(gPath, text)) {
      std::string aside = KeepCopy(text);
      if (!aside.empty())
        Log::Warning(gPath + ": '" + key + "' was stored as " + KindName(it->second) + " and is now written as " +
                     KindName(value) + "; the file as it was is kept as " + aside);
    }
  }
  gEntries[key] = std::move(value);
}

// The JSON reader refuses a whole text for one number beyond any double
// (1e999). Such numbers are read as a marked text instead, so only the
// entry holding one is left out.
const std::string kHugeMark = std::string(1, '\0') + "huge:";

bool Huge(const std::string& token) {
  static locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return std::isinf(::strtod_l(token.c_str(), nullptr, c));
}

std::string MarkHugeNumbers(const std::string& text, bool& marked) {
  marked = false;
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char ch = text[i];
    if (ch == '"') {
      for (i++; i < text.size() && text[i] != '"'; i++)
        if (text[i] == '\\') i++;
      continue;
    }
    if (ch != '-' && (ch < '0' || ch > '9')) continue;
    size_t end = i;
    bool exponent = false;
    for (; end < text.size() && text[end] != '\0' && std::strchr("0123456789+-.eE", text[end]) != nullptr; end++)
      exponent = exponent || text[end] == 'e' || text[end] == 'E';
    // Short of 309 digits, only an exponent reaches past the largest double.
    std::string token = exponent || end - i > 308 ? text.substr(i, end - i) : "";
    if (!token.empty() && Huge(token)) {
      marked = true;
      out.append(text, copied, i - copied).append("\"\\u0000huge:").append(token).append("\"");
      copied = end;
    }
    i = end - 1;
  }
  if (!marked) return {};
  out.append(text, copied, std::string::npos);
  return out;
}

// The first marked number inside `v`, or "".
std::string HugeIn(const Json& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    return s.rfind(kHugeMark, 0) == 0 ? s.substr(kHugeMark.size()) : "";
  }
  if (v.is_structured())
    for (const Json& c : v) {
      std::string h = HugeIn(c);
      if (!h.empty()) return h;
    }
  return "";
}

// A file of a newer version is read as far as this build understands it:
// entries of kinds it does not know are passed over rather than refused.
// An older one's unreadable entries are left out and listed in `skipped`.
bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out,
                  std::vector<Store::Skipped>& skipped, std::string& why, FileFacts* facts) {
  out.clear();
  skipped.clear();
  JsonDoc doc;
  try {
    bool marked = false;
    std::string readable = MarkHugeNumbers(text, marked);
    doc = marked ? ParseJson(std::move(readable), "") : ParseJson(text, "");
  } catch (const ContentError& e) {
    // "<file>:LINE: ..." with an empty file name: keep "line LINE: ...".
    why = std::string("line ") + (e.what() + 1);
    return false;
  }
  Json& root = doc.root;
  if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object()) {
    why = "line " + std::to_string(doc.LineOf(root.is_object() && root.contains("entries") ? "/entries" : "")) +
          ": expected an object with an \"entries\" object";
    return false;
  }
  auto v = root.find("version");
  bool newer = v != root.end() && v->is_number_integer() && v->get<long long>() > kVersion;
  // The line is looked up only for a refused entry: each look-up reads the text again.
  auto leaveOut = [&](const std::string& pointer, const std::string& what, const std::string& key,
                      const std::string& expected, const Json& got) {
    std::string huge = HugeIn(got);
    std::string line = "line " + std::to_string(doc.LineOf(pointer)) + ": " + what + " \"" + key + "\": ";
    skipped.push_back({key, line + (huge.empty() ? "expected " + expected + ", got " + JsonShown(got)
                                                 : "the number " + huge.substr(0, 60) + " is beyond any double")});
  };
  if (facts) {
    for (auto& [k, val] : root.items())
      if (k != "entries" && k != "version") {
        // A field holding such a number cannot be written back as it was.
        if (!HugeIn(val).empty())
          leaveOut(JsonPointerChild("", k), "field", k, "", val);
        else
          facts->extra[k] = val;
      }
    if (newer) {
      facts->version = v->get<long long>();
      facts->extra["version"] = *v;
    }
  }
  for (auto it = root["entries"].begin(); it != root["entries"].end(); ++it) {
    const Json& e = it.value();
    auto fail = [&](const std::string& expected) {
      if (!newer) leaveOut(JsonPointerChild("/entries", it.key()), "entry", it.key(), expected, e);
    };
    const char* kinds = "{\"int\": N}, {\"float\": X} or {\"text\": S}";
    const bool single = e.is_object() && e.size() == 1;
    if (single && e.contains("int") && e["int"].is_number_integer()) {
      const Json& n = e["int"];
      // Unsigned values above the signed range must not wrap on the way in.
      bool fits = n.is_number_unsigned() ? n.get<unsigned long long>() <= INT32_MAX
                                         : n.get<long long>() >= INT32_MIN && n.get<long long>() <= INT32_MAX;
      if (fits)
        out[it.key()] = static_cast<int>(n.get<long long>());
      else
        fail("a whole number from -2147483648 to 2147483647");
    } else if (single && e.contains("float") && e["float"].is_number()) {
      double f = e["float"].get<double>();
      if (std::fabs(f) <= FLT_MAX)
        out[it.key()] = static_cast<float>(f);
      else
        fail("a number within the 32-bit float range");
    } else if (single && e.contains("text") && e["text"].is_string() && HugeIn(e["text"]).empty()) {
      out[it.key()] = e["text"].get<std::string>();
    } else {
      fail(kinds);
    }
  }
  return true;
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

bool Store::Parse(const std::string& text, std::map<std::string, Value>& out, std::vector<Skipped>& skipped,
                  std::string& why) {
  bool ok = ParseEntries(text, out, skipped, why, nullptr);
  if (!ok) out.clear();
  return ok;
}

// A refused file leaves no entries behind, so a caller cannot half-use it.
bool Store::Parse(const std::string& text, std::map<std::string, Value>& out, std::string& why) {
  std::vector<Skipped> skipped;
  bool ok = Parse(text, out, skipped, why);
  if (ok && !skipped.empty()) {
    why = skipped[0].why;
    ok = false;
  }
  if (!ok) out.clear();
  return ok;
}

bool Store::KeepHighest(const std::string& key) { return HighestKeys().insert(key).second; }

bool Store::DataFolderDeleted() {
  if (gDirFd < 0) return false;
  if (gFolderGone) return true;
  struct stat held {
  }, named{};
  if (::fstat(gDirFd, &held) == 0 && ::stat(gDir.c_str(), &named) == 0 && SameFile(held, named)) return false;
  gFolderGone = true;
  Log::Warning(gDir +
               ": the data folder was deleted while the game ran; it is left deleted and nothing is saved "
               "until the next level is won");
  return true;
}

void Store::Open(const std::string& dataDir) {
  Close();
  gDir = dataDir;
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
  std::vector<Skipped> skipped;
  if (ParseEntries(text, gEntries, skipped, why, &facts)) {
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
    gLastText = text;
    if (skipped.empty()) return;
    // The file is written again at once without what could not be read, so
    // the next start neither warns nor copies it again.
    std::string aside = gReadOnly ? "" : KeepCopy(text);
    for (const Skipped& s : skipped)
      Log::Warning(gPath + ": " + s.why + "; left out" +
                   (aside.empty() ? "" : ", the file as it was is kept as " + aside) + ", the other entries are used");
    if (!aside.empty()) Write();
    return;
  }
  gEntries.clear();
  if (gReadOnly) return;
  std::string aside = AsideName();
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
  gDir.clear();
  gLastText.clear();
  gFolderGone = false;
  gHigherWarned = false;
  gFloors.clear();
  gReadOnly = false;
  gExtra = Json::object();
  gTypeWarned.clear();
  gKindKept.clear();
  ReleaseLock();
}

std::string Store::FilePath() { return gPath; }

void Store::SetInt(const std::string& key, int value) {
  auto it = gEntries.find(key);
  bool raised = HighestKeys().count(key) != 0 &&
                (it == gEntries.end() || !std::holds_alternative<int>(it->second) || std::get<int>(it->second) < value);
  Replace(key, value);
  Save(key, raised);
}
void Store::SetFloat(const std::string& key, float value) {
  Replace(key, value);
  Save(key);
}
void Store::SetString(const std::string& key, const std::string& value) {
  Replace(key, value);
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
