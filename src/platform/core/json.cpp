#include "platform/core/json.h"

#include <cmath>
#include <vector>

#include "platform/core/files.h"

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

// Builds the value tree like nlohmann's own DOM parser, noting the line of each value.
class LineSax : public nlohmann::json_sax<Json> {
 public:
  LineSax(Json& root, std::unordered_map<std::string, int>& lines, const int* line)
      : root_(root), lines_(lines), line_(line) {}

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool v) override { return Put(Json(v)); }
  bool number_integer(number_integer_t v) override { return Put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
  bool string(string_t& v) override { return Put(Json(v)); }
  bool binary(binary_t& v) override { return Put(Json::binary(v)); }
  bool start_object(std::size_t) override {
    Json* j = Place(Json::object());
    stack_.push_back({j, PointerOfNew()});
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Json* j = Place(Json::array());
    stack_.push_back({j, PointerOfNew()});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::string pointer;
  };
  std::string ChildPointer() const {
    if (stack_.empty()) return "";
    const Frame& f = stack_.back();
    if (f.value->is_array()) return JsonPointerChild(f.pointer, f.value->size());
    return JsonPointerChild(f.pointer, key_);
  }
  Json* Place(Json v) {
    std::string ptr = ChildPointer();
    lines_[ptr] = *line_;
    lastPointer_ = ptr;
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json* parent = stack_.back().value;
    if (parent->is_array()) {
      parent->push_back(std::move(v));
      return &parent->back();
    }
    (*parent)[key_] = std::move(v);
    return &(*parent)[key_];
  }
  std::string PointerOfNew() const { return lastPointer_; }
  bool Put(Json v) {
    Place(std::move(v));
    return true;
  }

  Json& root_;
  std::unordered_map<std::string, int>& lines_;
  const int* line_;
  std::vector<Frame> stack_;
  std::string key_;
  std::string lastPointer_;
  std::string error_;
};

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

namespace {

// Parses with the line of every value noted; on a syntax error `error` is
// set and `line` is where the parser stopped.
bool ParseWithLines(const std::string& text, Json& root, std::unordered_map<std::string, int>& lines, int& line,
                    std::string& error) {
  line = 1;
  LineSax sax(root, lines, &line);
  LineCountingIterator first{text.data(), &line}, last{text.data() + text.size(), &line};
  try {
    if (Json::sax_parse(first, last, &sax)) return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  error = sax.error();
  // The parser's own text repeats the byte offset; the line is what people read.
  auto pos = error.find("syntax error");
  if (pos != std::string::npos) error = error.substr(pos);
  return false;
}

}  // namespace

int JsonDoc::LineOf(const std::string& pointer) const {
  if (!lines) {
    auto found = std::make_shared<std::unordered_map<std::string, int>>();
    Json again;
    int line = 1;
    std::string error;
    if (text) ParseWithLines(*text, again, *found, line, error);
    lines = std::move(found);
  }
  std::string p = pointer;
  for (;;) {
    auto it = lines->find(p);
    if (it != lines->end()) return it->second;
    if (p.empty()) return 1;
    p = p.substr(0, p.rfind('/'));
  }
}

void JsonDoc::Fail(const std::string& pointer, const std::string& message) const {
  throw ContentError(file + ":" + std::to_string(LineOf(pointer)) + ": " + message);
}

JsonDoc ParseJson(const std::string& text, const std::string& file) { return ParseJson(std::string(text), file); }

JsonDoc ParseJson(std::string&& text, const std::string& file) {
  JsonDoc doc;
  doc.file = file;
  doc.root = Json::parse(text, nullptr, false);
  if (doc.root.is_discarded()) {
    // Again, slowly, for the line the error is on.
    auto lines = std::make_shared<std::unordered_map<std::string, int>>();
    int line = 1;
    std::string error;
    if (!ParseWithLines(text, doc.root, *lines, line, error))
      throw ContentError(file + ":" + std::to_string(line) + ": not valid JSON (" + error + ")");
    doc.lines = std::move(lines);
  }
  doc.text = std::make_shared<const std::string>(std::move(text));
  return doc;
}

JsonDoc LoadJsonFile(const std::string& path, const std::string& shownName) {
  std::string name = shownName.empty() ? path : shownName;
  std::string text;
  if (!Files::ReadText(path, text)) throw ContentError(name + ": cannot read the file (missing or unreadable)");
  if (text.size() > kMaxContentFileBytes)
    throw ContentError(name + ": file is " + std::to_string(text.size()) + " bytes, more than the " +
                       std::to_string(kMaxContentFileBytes) + " a content file may have");
  return ParseJson(std::move(text), name);
}

const Json& RequireMember(const JsonDoc& doc, const Json& object, const std::string& pointer, const std::string& key) {
  if (!object.is_object()) doc.Fail(pointer, "expected an object");
  auto it = object.find(key);
  if (it == object.end()) doc.Fail(pointer, "missing field '" + key + "'");
  return *it;
}

double RequireNumber(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what) {
  if (!value.is_number()) doc.Fail(pointer, what + ": expected a number, got " + value.dump());
  double d = value.get<double>();
  if (!std::isfinite(d)) doc.Fail(pointer, what + ": expected a finite number");
  return d;
}

long long RequireInteger(const JsonDoc& doc, const Json& value, const std::string& pointer, const std::string& what) {
  if (!value.is_number_integer()) doc.Fail(pointer, what + ": expected a whole number, got " + value.dump());
  return value.get<long long>();
}

const std::string& RequireString(const JsonDoc& doc, const Json& value, const std::string& pointer,
                                 const std::string& what) {
  if (!value.is_string()) doc.Fail(pointer, what + ": expected a text, got " + value.dump());
  return value.get_ref<const std::string&>();
}

std::string JsonShown(const Json& v) {
  std::string s = v.dump();
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

void JsonExpect(const JsonDoc& doc, const std::string& pointer, const std::string& item, const std::string& expected,
                const Json& got) {
  doc.Fail(pointer, item + ": expected " + expected + ", got " + JsonShown(got));
}
