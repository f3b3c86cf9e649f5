/*
 * Sends messages of each level down one path: to stderr while echo is on, then to the trace
 * whether it is on or not.
 */
#include "platform/core/log.h"

#include <cstdio>

#include "platform/core/trace.h"

namespace volley {

namespace {
// Starts on, so lines logged before any SetEcho call reach stderr.
bool gEcho = true;
void Write(const char* level, const std::string& message) {
  if (gEcho) std::fprintf(stderr, "%s: %s\n", level, message.c_str());
  Trace::Event("log", {{"level", level}, {"message", message}});
}
}  // namespace

void Log::Debug(const std::string& message) { Write("debug", message); }
void Log::Warning(const std::string& message) { Write("warning", message); }
void Log::Error(const std::string& message) { Write("error", message); }
void Log::SetEcho(bool toStderr) { gEcho = toStderr; }
bool Log::echo() { return gEcho; }

}  // namespace volley
