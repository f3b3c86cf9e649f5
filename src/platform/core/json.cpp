#include "platform/core/json.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "platform/core/files.h"

namespace volley {

namespace {

// Counts lines as the parser consumes characters.
struct LineCountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p;
  int* line;
  reference operator*() const { return *p; }
  LineCountingIterator& operator++() {
    if (*p == '\n') ++*line;
    ++p;
    return *this;
  }
  LineCountingIterator operator++(int) {
    auto t = *this;
    ++*this;
    return t;
  }
  bool operator==(const LineCountingIterator& o) const { return p == o.p; }
  bool operator!=(const LineCountingIterator& o) const { return p != o.p; }
};

// Where the parser gave up: its SAX side is told the byte even for errors
// the tree-building parse throws without one (a number beyond any double).
class ErrorPlace : public JsonSaxAcceptAll {
 public:
  size_t byte = 0;
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
    byte = at;
    return false;
  }
};

// Finds the line of the value at one pointer, or of its nearest ancestor,
// without building anything: one frame per open level and one flag for
// whether the path so far is the pointer's, so memory stays linear in the
// file however deep or wide it is.
class LineFinder : public nlohmann::json_sax<Json> {
 public:
  LineFinder(std::vector<std::string> target, const int* line)
      : target_(std::move(target)), lineAt_(target_.size() + 1, 0), line_(line) {}

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    size_t depth = stack_.size();
    f.keyMatches = f.matches && depth <= target_.size() && target_[depth - 1] == k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // The deepest matched level's line: the pointer's own, or its nearest ancestor's.
  int Line() const {
    for (size_t d = lineAt_.size(); d-- > 0;)
      if (lineAt_[d] != 0) return lineAt_[d];
    return 1;
  }

 private:
  struct Frame {
    bool isArray;
    bool matches;     // this container's path is a prefix of the target
    bool keyMatches;  // and so is the key just read
    size_t index;
  };
  // Whether the value about to start lies on the target's path.
  bool Enter() {
    size_t depth = stack_.size();
    bool on;
    if (stack_.empty()) {
      on = true;
    } else {
      Frame& f = stack_.back();
      if (f.isArray) {
        on = f.matches && depth <= target_.size() && target_[depth - 1] == std::to_string(f.index);
        f.index++;
      } else {
        on = f.keyMatches;
      }
    }
    if (on) {
      // A later duplicate key wins, as in the parsed tree.
      lineAt_[depth] = *line_;
      std::fill(lineAt_.begin() + static_cast<std::ptrdiff_t>(depth) + 1, lineAt_.end(), 0);
    }
    return on;
  }
  bool Value() {
    Enter();
    return true;
  }
  bool Open(bool isArray) {
    bool on = Enter();
    stack_.push_back({isArray, on && stack_.size() < target_.size(), false, 0});
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  std::vector<std::string> target_;
  std::vector<int> lineAt_;  // by depth: line of the matched value there, 0 if none
  const int* line_;
  std::vector<Frame> stack_;
};

// "/a~1b/0" as its unescaped parts {"a/b", "0"}.
std::vector<std::string> PointerParts(const std::string& pointer) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < pointer.size()) {
    size_t next = pointer.find('/', i + 1);
    if (next == std::string::npos) next = pointer.size();
    std::string part;
    for (size_t k = i + 1; k < next; k++) {
      if (pointer[k] == '~' && k + 1 < next) {
        part += pointer[k + 1] == '1' ? '/' : '~';
        k++;
      } else {
        part += pointer[k];
      }
    }
    parts.push_back(std::move(part));
    i = next;
  }
  return parts;
}

// The first bracket past the depth limit, skipping texts: its byte offset
// and line. What is not JSON is left to the parser.
bool FindTooDeep(const std::string& text, size_t& byte, int& line) {
  int depth = 0;
  line = 1;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\n') line++;
    if (inString) {
      if (c == '\\')
        i++;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        byte = i;
        return true;
      }
    } else if (c == ']' || c == '}') {
      depth--;
    }
  }
  return false;
}

std::string TooDeepText() {
  return "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep; expected at most " +
         std::to_string(kMaxJsonDepth);
}

void CheckDepth(const std::string& text, const std::string& file) {
  size_t byte = 0;
  int line = 1;
  if (FindTooDeep(text, byte, line)) throw ContentError(file + ":" + std::to_string(line) + ": " + TooDeepText());
}

std::string Escape(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string JsonPointerChild(const std::string& pointer, const std::string& key) { return pointer + "/" + Escape(key); }
std::string JsonPointerChild(const std::string& pointer, size_t index) { return pointer + "/" + std::to_string(index); }

int JsonDoc::LineOf(const std::string& pointer) const {
  if (!text) return 1;
  int line = 1;
  LineFinder finder(PointerParts(pointer), &line);
  LineCountingIterator first{text->data(), &line}, last{text->data() + text->size(), &line};
  try {
    Json::sax_parse(first, last, &finder);
  } catch (const std::exception&) {
    // Only text that already parsed comes here.
  }
  return finder.Line();
}

void JsonDoc::Fail(const std::string& pointer, const std::string& message) const {
  throw ContentError(file + ":" + std::to_string(LineOf(pointer)) + ": " + message);
}

JsonDoc ParseJson(const std::string& text, const std::string& file) { return ParseJson(std::string(text), file); }

JsonDoc ParseJson(std::string&& text, const std::string& file) {
  // The parser's tree and everything that walks it recurse by depth.
  CheckDepth(text, file);
  JsonDoc doc;
  doc.file = file;
  try {
    doc.root = Json::parse(text);
  } catch (const Json::exception& e) {
    size_t byte = 0;
    if (auto* p = dynamic_cast<const Json::parse_error*>(&e)) {
      byte = p->byte;
    } else {
      ErrorPlace place;
      Json::sax_parse(text, &place);
      byte = place.byte;
    }
    // The line of the last character read, counted as people read the file.
    size_t upTo = std::min(byte, text.size());
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
    std::string error = e.what();
    // The parser's own text repeats the byte offset; the line is what people read.
    auto pos = error.find("syntax error");
    if (pos != std::string::npos) error = error.substr(pos);
    if (error.rfind("[json.exception.", 0) == 0 && error.find("] ") != std::string::npos)
      error = error.substr(error.find("] ") + 2);
    throw ContentError(file + ":" + std::to_string(line) + ": not valid JSON (" + error + ")");
  }
  doc.text = std::make_shared<const std::string>(std::move(text));
  return doc;
}

Json ParseJsonValue(const std::string& text) {
  size_t byte = 0;
  int line = 1;
  if (FindTooDeep(text, byte, line)) throw Json::parse_error::create(101, byte + 1, TooDeepText(), nullptr);
  return Json::parse(text);
}

JsonDoc LoadJsonFile(const std::string& path, const std::string& shownName, const char* kind, bool pipes) {
  std::string name = shownName.empty() ? path : shownName;
  std::string text, why;
  if (!(pipes ? Files::ReadTextOrPipe(path, text, &why) : Files::ReadText(path, text, &why))) {
    if (errno == EFBIG) throw ContentError(name + ": " + kind + " " + why);
    throw ContentError(name + ": cannot read the file (it " + why + ")");
  }
  return ParseJson(std::move(text), name);
}

const Json& RequireMember(const JsonDoc& doc, const Json& object, const std::string& pointer, const std::string& key) {
  if (!object.is_object()) doc.Fail(pointer, "expected an object");
  auto it = object.find(key);
  if (it == object.end()) doc.Fail(pointer, "missing field '" + key + "'");
  return *it;
}

double RequireNumber(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what) {
  if (!value.is_number()) doc.Fail(pointer, what + ": expected a number, got " + JsonShown(value));
  double d = value.get<double>();
  if (!std::isfinite(d)) doc.Fail(pointer, what + ": expected a finite number");
  return d;
}

long long RequireInteger(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what) {
  if (!value.is_number_integer()) doc.Fail(pointer, what + ": expected a whole number, got " + JsonShown(value));
  return value.get<long long>();
}

const std::string& RequireString(const JsonDoc& doc, const Json& value, const std::string& pointer,
                                 const std::string& what) {
  if (!value.is_string()) doc.Fail(pointer, what + ": expected a text, got " + JsonShown(value));
  return value.get_ref<const std::string&>();
}

std::string ShownValue(std::string text) {
  if (text.size() <= kShownValueChars) return text;
  // Cut at a character's start, so the message stays valid UTF-8.
  size_t cut = kShownValueChars - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
  text.resize(cut);
  return text + "...";
}

std::string JsonShown(const Json& v) { return ShownValue(v.dump(-1, ' ', false, Json::error_handler_t::replace)); }

void JsonExpect(const JsonDoc& doc, const std::string& pointer, const std::string& item, const std::string& expected,
                const Json& got) {
  doc.Fail(pointer, item + ": expected " + expected + ", got " + JsonShown(got));
}

}  // namespace volley
