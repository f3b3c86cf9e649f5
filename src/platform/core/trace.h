// The black-box recorder: one JSON object per line, each with the frame
// number and the game time. The same seed and input give the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/json.h"

namespace volley {

class Trace {
 public:
  // "-" writes to stdout; an empty path closes the trace.
  static bool Open(const std::string& path);
  static void Close();
  static bool enabled();
  // Fields are merged after "frame", "time" and "type".
  static void Event(const std::string& type, const Json& fields = Json::object());
  // Tests read the trace back without a file.
  static void CaptureToMemory(bool on);
  static const std::string& captured();
  static void ClearCaptured();
};

}  // namespace volley
