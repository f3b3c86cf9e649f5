// The black-box recorder: one JSON object per line, each with the frame
// number and the game time. The same seed and input give the same bytes.
//
//   Trace::Event("hit", {{"unit", name()}, {"at", position}, {"left", list.size()}});
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace volley {

// One field value: a number, a text, a boolean, a vector, null, or a list of
// those. It views its text and lists without copying, so an event costs no
// allocation while the trace is off: build it inside the Event call, or keep
// what it views alive until the call returns.
class TraceValue {
 public:
  enum class Kind : unsigned char { Null, Bool, Int, Unsigned, Float, Text, Vector, List };

  TraceValue(std::nullptr_t) {}
  TraceValue(bool b) : kind_(Kind::Bool), b_(b) {}
  TraceValue(int i) : kind_(Kind::Int), i_(i) {}
  TraceValue(long i) : kind_(Kind::Int), i_(i) {}
  TraceValue(long long i) : kind_(Kind::Int), i_(i) {}
  TraceValue(unsigned u) : kind_(Kind::Unsigned), u_(u) {}
  TraceValue(unsigned long u) : kind_(Kind::Unsigned), u_(u) {}
  TraceValue(unsigned long long u) : kind_(Kind::Unsigned), u_(u) {}
  // A float is written as the double it widens to.
  TraceValue(float f) : kind_(Kind::Float), f_(f) {}
  TraceValue(double f) : kind_(Kind::Float), f_(f) {}
  TraceValue(const char* text) : TraceValue(std::string_view(text)) {}
  TraceValue(const std::string& text) : TraceValue(std::string_view(text)) {}
  TraceValue(std::string_view text) : kind_(Kind::Text), text_{text.data(), text.size()} {}
  // Written as the list [x, y, z].
  TraceValue(Vector3 v) : kind_(Kind::Vector), v_{v.x, v.y, v.z} {}
  TraceValue(const std::vector<TraceValue>& list) : kind_(Kind::List), list_{list.data(), list.size()} {}

  Kind kind() const { return kind_; }
  bool boolean() const { return b_; }
  long long integer() const { return i_; }
  unsigned long long unsignedInteger() const { return u_; }
  double number() const { return f_; }
  std::string_view text() const { return {text_.data, text_.size}; }
  Vector3 vector() const { return {v_[0], v_[1], v_[2]}; }
  const TraceValue* listBegin() const { return list_.data; }
  const TraceValue* listEnd() const { return list_.data + list_.size; }

 private:
  Kind kind_ = Kind::Null;
  union {
    bool b_;
    long long i_ = 0;
    unsigned long long u_;
    double f_;
    struct {
      const char* data;
      size_t size;
    } text_;
    float v_[3];
    struct {
      const TraceValue* data;
      size_t size;
    } list_;
  };
};

struct TraceField {
  std::string_view key;
  TraceValue value;
};

class Trace {
 public:
  // "-" writes to stdout; an empty path closes the trace. The file is
  // opened once, here, and kept: a pipe's reader sees one writer from the
  // first line to the last. False with the OS error when it cannot be.
  static bool Open(const std::string& path, std::string* error = nullptr);
  // Flushes and closes. False, with the OS error, when any part of the
  // trace did not reach its file; the first failed write is also told on
  // stderr at once, and the trace stops there.
  static bool Close(std::string* error = nullptr);
  static bool enabled();
  // Between an Open that succeeded and Close, whether or not a write failed.
  static bool open();
  // Fields follow "frame", "time" and "type", sorted by key; those three
  // keys are not repeated, and a key given twice keeps its first value.
  static void Event(std::string_view type, std::initializer_list<TraceField> fields = {});
  static void Event(std::string_view type, const std::vector<TraceField>& fields);
  // Tests read the trace back without a file.
  static void CaptureToMemory(bool on);
  static const std::string& captured();
  static void ClearCaptured();

 private:
  static void Write(std::string_view type, const TraceField* fields, size_t count);
  static void Failed(int err);
};

}  // namespace volley
