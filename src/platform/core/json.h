// JSON reading that can tell the line of every value, so content errors can
// say where in the file they are.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "platform/core/content_error.h"

namespace volley {

using Json = nlohmann::json;

// A SAX reader that accepts everything and stops at the first error; a
// reader overrides only the events it looks at.
class JsonSaxAcceptAll : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_object() override { return true; }
  bool end_array() override { return true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's noexcept destructor frees its tree with a vector
struct JsonDoc {
  std::string file;
  Json root;
  // The text as read. Lines are found in it only when an error asks for
  // one: noting the line of every value while parsing took longer than
  // the parse.
  std::shared_ptr<const std::string> text;
  // The line, from 1, a JSON pointer ("/objects/0/name") starts on, or its
  // nearest ancestor's. Each call reads the text again.
  int LineOf(const std::string& pointer) const;
  // "file:line: message", with the nearest known line for the pointer.
  [[noreturn]] void Fail(const std::string& pointer, const std::string& message) const;
};

// No file the game reads needs more; deeper nesting is refused before parsing.
constexpr int kMaxJsonDepth = 128;

// Parses `text`; a syntax error throws ContentError naming the file and line.
JsonDoc ParseJson(const std::string& text, const std::string& file);
JsonDoc ParseJson(std::string&& text, const std::string& file);
// Json::parse, with nesting past kMaxJsonDepth refused as a Json::parse_error.
Json ParseJsonValue(const std::string& text);
// Reads and parses a file; a missing or unreadable file throws ContentError.
// `kind` names the file in the message for one that is too large.
// With `pipes` a pipe is read too.
JsonDoc LoadJsonFile(const std::string& path, const std::string& shownName = "", const char* kind = "content file",
                     bool pipes = false);

// Checked accessors: each throws ContentError naming file, line and field.
const Json& RequireMember(const JsonDoc& doc, const Json& object, const std::string& pointer, const std::string& key);
double RequireNumber(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what);
long long RequireInteger(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what);
const std::string& RequireString(const JsonDoc& doc, const Json& value, const std::string& pointer,
                                 const std::string& what);
std::string JsonPointerChild(const std::string& pointer, const std::string& key);
// A value from a file or an argument as a message shows it: cut to about
// 80 characters, so one huge value cannot flood the terminal.
constexpr size_t kShownValueChars = 80;
std::string ShownValue(std::string text);
// A value as an error message shows it: its JSON, cut as above.
std::string JsonShown(const Json& v);
// "file:line: ITEM: expected EXPECTED, got VALUE".
[[noreturn]] void JsonExpect(const JsonDoc& doc, const std::string& pointer, const std::string& item,
                             const std::string& expected, const Json& got);
std::string JsonPointerChild(const std::string& pointer, size_t index);

}  // namespace volley
