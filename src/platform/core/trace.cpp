/*
 * Turns each event into one line of JSON and sends it to an output stream, an in-memory copy, or
 * both. Both Event overloads end in Write, which does nothing while neither target is on, and the
 * Append helpers build the whole line as text before any of it is written. The stream, its path
 * and the first error are globals used without a lock, so calls must not overlap between threads.
 * A failed write drops the stream, and the error stays until the next Open so that Close can
 * report it.
 */
#include "platform/core/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/json.h"
#include "platform/core/time.h"

namespace volley {

namespace {
FILE* gOut = nullptr;
// True only for a stream Open created itself; stdout is flushed at Close but not closed.
bool gOwned = false;
// Stays set after a failed write, so open() can be true while gOut is null.
std::string gPath;
std::string gError;  // the first write that failed, empty while all went well
bool gCapture = false;
std::string gCaptured;

// Texts escape everything outside ASCII and replace broken UTF-8, so a
// stray byte in a name never stops the recorder.
void AppendText(std::string& out, std::string_view text) {
  out += Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The JSON library's shortest round-trip form ("0.5", "1.0", "1e-05"), the
// one every trace so far was written with.
void AppendNumber(std::string& out, double v) { out += Json(v).dump(); }

void AppendValue(std::string& out, const TraceValue& v) {
  switch (v.kind()) {
    case TraceValue::Kind::Null:
      out += "null";
      return;
    case TraceValue::Kind::Bool:
      out += v.boolean() ? "true" : "false";
      return;
    case TraceValue::Kind::Int:
      out += std::to_string(v.integer());
      return;
    case TraceValue::Kind::Unsigned:
      out += std::to_string(v.unsignedInteger());
      return;
    case TraceValue::Kind::Float:
      AppendNumber(out, v.number());
      return;
    case TraceValue::Kind::Text:
      AppendText(out, v.text());
      return;
    case TraceValue::Kind::Vector: {
      Vector3 p = v.vector();
      out += '[';
      AppendNumber(out, p.x);
      out += ',';
      AppendNumber(out, p.y);
      out += ',';
      AppendNumber(out, p.z);
      out += ']';
      return;
    }
    case TraceValue::Kind::List:
      out += '[';
      for (const TraceValue* e = v.listBegin(); e != v.listEnd(); ++e) {
        if (e != v.listBegin()) out += ',';
        AppendValue(out, *e);
      }
      out += ']';
      return;
  }
}

// Fields passed under these keys are dropped, since Write puts its own first.
bool Leading(std::string_view key) { return key == "frame" || key == "time" || key == "type"; }
}  // namespace

bool Trace::Open(const std::string& path, std::string* error) {
  Close();
  gError.clear();
  if (path.empty()) return true;
  gPath = path;
  if (path == "-") {
    gOut = stdout;
    gOwned = false;
    return true;
  }
  int fd;
  // A signal can interrupt the open, so it is tried again. The close-on-exec flag keeps the
  // descriptor out of programs started later.
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) gOut = ::fdopen(fd, "w");
  if (!gOut) {
    // Taken before close, which may change errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (error) *error = std::strerror(err);
    gPath.clear();
    return false;
  }
  gOwned = true;
  return true;
}

void Trace::Failed(int err) {
  // Later failures are ignored, so stderr and Close both report the first cause.
  if (!gError.empty()) return;
  gError = std::strerror(err);
  std::fprintf(stderr, "volley: trace %s: cannot write: %s; the trace stops here\n",
               gPath == "-" ? "to standard output" : gPath.c_str(), gError.c_str());
}

bool Trace::Close(std::string* error) {
  // Buffered lines may fail only now. This comes before gPath is cleared, because Failed names the
  // path.
  if (gOut && std::fflush(gOut) != 0) Failed(errno);
  if (gOwned && gOut && std::fclose(gOut) != 0) Failed(errno);
  gOut = nullptr;
  gOwned = false;
  gPath.clear();
  if (gError.empty()) return true;
  if (error) *error = gError;
  return false;
}

bool Trace::enabled() { return gOut != nullptr || gCapture; }
bool Trace::open() { return !gPath.empty(); }

void Trace::Event(std::string_view type, std::initializer_list<TraceField> fields) {
  Write(type, fields.begin(), fields.size());
}

void Trace::Event(std::string_view type, const std::vector<TraceField>& fields) {
  Write(type, fields.data(), fields.size());
}

void Trace::Write(std::string_view type, const TraceField* fields, size_t count) {
  if (!gOut && !gCapture) return;
  std::vector<const TraceField*> order;
  order.reserve(count);
  for (size_t i = 0; i < count; i++)
    if (!Leading(fields[i].key)) order.push_back(&fields[i]);
  // Stable, so equal keys keep the caller's order and the loop below writes the first value given.
  std::stable_sort(order.begin(), order.end(),
                   [](const TraceField* a, const TraceField* b) { return a->key < b->key; });
  // frame, time and type lead every line; the rest follows in key order.
  double t = std::round(static_cast<double>(Time::time()) * 10000.0) / 10000.0;
  // The time is kept to four decimals: 1.23456 becomes 12345.6, rounds to 12346 and is written as
  // 1.2346.
  std::string text = "{\"frame\":" + std::to_string(Time::frameCount()) + ",\"time\":";
  AppendNumber(text, t);
  text += ",\"type\":";
  AppendText(text, type);
  for (size_t i = 0; i < order.size(); i++) {
    if (i > 0 && order[i]->key == order[i - 1]->key) continue;
    text += ',';
    AppendText(text, order[i]->key);
    text += ':';
    AppendValue(text, order[i]->value);
  }
  text += '}';
  if (gOut) {
    // The newline joins the text so the line goes out in one call; it is removed again before the
    // capture adds its own.
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), gOut) != text.size()) {
      // No line is written after a hole.
      Failed(errno);
      if (gOwned) std::fclose(gOut);
      gOut = nullptr;
      gOwned = false;
    }
    text.pop_back();
  }
  if (gCapture) {
    gCaptured += text;
    gCaptured += '\n';
  }
}

void Trace::CaptureToMemory(bool on) { gCapture = on; }
const std::string& Trace::captured() { return gCaptured; }
void Trace::ClearCaptured() { gCaptured.clear(); }

}  // namespace volley
