#include "platform/core/trace.h"

#include <cmath>
#include <cstdio>

#include "platform/core/time.h"

namespace volley {

namespace {
FILE* gOut = nullptr;
bool gOwned = false;
bool gCapture = false;
std::string gCaptured;
}  // namespace

bool Trace::Open(const std::string& path) {
  Close();
  if (path.empty()) return true;
  if (path == "-") {
    gOut = stdout;
    gOwned = false;
    return true;
  }
  gOut = std::fopen(path.c_str(), "w");
  gOwned = gOut != nullptr;
  return gOut != nullptr;
}

void Trace::Close() {
  if (gOut) std::fflush(gOut);
  if (gOwned && gOut) std::fclose(gOut);
  gOut = nullptr;
  gOwned = false;
}

bool Trace::enabled() { return gOut != nullptr || gCapture; }

void Trace::Event(const std::string& type, const Json& fields) {
  if (!gOut && !gCapture) return;
  // frame, time and type lead every line; the rest follows in key order.
  double t = std::round(static_cast<double>(Time::time()) * 10000.0) / 10000.0;
  std::string text = "{\"frame\":" + std::to_string(Time::frameCount()) + ",\"time\":" + Json(t).dump() +
                     ",\"type\":" + Json(type).dump(-1, ' ', true, Json::error_handler_t::replace);
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it.key() == "frame" || it.key() == "time" || it.key() == "type") continue;
    text += "," + Json(it.key()).dump() + ":" + it.value().dump(-1, ' ', true, Json::error_handler_t::replace);
  }
  text += "}";
  if (gOut) {
    std::fputs(text.c_str(), gOut);
    std::fputc('\n', gOut);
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
