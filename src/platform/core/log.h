// Debug and warning lines, to stderr and to the trace.
#pragma once

#include <string>

namespace volley {

class Log {
 public:
  static void Debug(const std::string& message);
  static void Warning(const std::string& message);
  static void Error(const std::string& message);
  // Off by default in tests; the app turns it on.
  static void SetEcho(bool toStderr);
  static bool echo();
};

}  // namespace volley
