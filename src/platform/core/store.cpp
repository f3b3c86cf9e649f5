#include "platform/core/store.h"

#include <cfloat>
#include <cmath>
#include <ctime>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace {
std::map<std::string, Store::Value> gEntries;
std::string gPath;

void Save(const std::string& key) {
  if (gPath.empty()) return;
  Files::CreateDirectories(Files::DirectoryName(gPath));
  std::string error;
  if (!Files::WriteText(gPath, Store::Serialize(gEntries), true, &error)) Log::Warning("settings not saved: " + error);
  Json value;
  auto it = gEntries.find(key);
  if (it == gEntries.end())
    value = nullptr;
  else
    std::visit([&](auto&& v) { value = v; }, it->second);
  Trace::Event("setting", {{"key", key}, {"value", value}});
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

static bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out, std::string& why);

// A refused file leaves no entries behind, so a caller cannot half-use it.
bool Store::Parse(const std::string& text, std::map<std::string, Value>& out, std::string& why) {
  bool ok = ParseEntries(text, out, why);
  if (!ok) out.clear();
  return ok;
}

static bool ParseEntries(const std::string& text, std::map<std::string, Store::Value>& out, std::string& why) {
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
  for (auto it = root["entries"].begin(); it != root["entries"].end(); ++it) {
    const Json& e = it.value();
    std::string where =
        "line " + std::to_string(doc.LineOf(JsonPointerChild("/entries", it.key()))) + ": entry \"" + it.key() + "\": ";
    auto fail = [&](const std::string& expected) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the loop is left
      why = where + "expected " + expected;
      return false;
    };
    const char* kinds = "{\"int\": N}, {\"float\": X} or {\"text\": S}";
    if (!e.is_object() || e.size() != 1) return fail(kinds);
    if (e.contains("int") && e["int"].is_number_integer()) {
      const Json& n = e["int"];
      // Unsigned values above the signed range must not wrap on the way in.
      bool fits = n.is_number_unsigned() ? n.get<unsigned long long>() <= INT32_MAX
                                         : n.get<long long>() >= INT32_MIN && n.get<long long>() <= INT32_MAX;
      if (!fits) return fail("a whole number from -2147483648 to 2147483647");
      out[it.key()] = static_cast<int>(n.get<long long>());
    } else if (e.contains("float") && e["float"].is_number()) {
      double v = e["float"].get<double>();
      if (!(std::fabs(v) <= FLT_MAX)) return fail("a number within the 32-bit float range");
      out[it.key()] = static_cast<float>(v);
    } else if (e.contains("text") && e["text"].is_string()) {
      out[it.key()] = e["text"].get<std::string>();
    } else {
      return fail(kinds);
    }
  }
  return true;
}

void Store::Open(const std::string& dataDir) {
  gEntries.clear();
  gPath = Files::Combine(dataDir, "settings.json");
  if (!Files::FileExists(gPath)) return;
  std::string text, why;
  if (Files::ReadText(gPath, text) && Parse(text, gEntries, why)) return;
  if (why.empty()) why = "unreadable";
  gEntries.clear();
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
  if (it == gEntries.end() || !std::holds_alternative<int>(it->second)) return defaultValue;
  return std::get<int>(it->second);
}
float Store::GetFloat(const std::string& key, float defaultValue) {
  auto it = gEntries.find(key);
  if (it == gEntries.end() || !std::holds_alternative<float>(it->second)) return defaultValue;
  return std::get<float>(it->second);
}
std::string Store::GetString(const std::string& key, const std::string& defaultValue) {
  auto it = gEntries.find(key);
  if (it == gEntries.end() || !std::holds_alternative<std::string>(it->second)) return defaultValue;
  return std::get<std::string>(it->second);
}
bool Store::HasKey(const std::string& key) { return gEntries.count(key) != 0; }
void Store::DeleteKey(const std::string& key) {
  if (gEntries.erase(key)) Save(key);
}
const std::map<std::string, Store::Value>& Store::entries() { return gEntries; }
