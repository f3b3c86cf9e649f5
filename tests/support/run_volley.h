// Runs the built volley binary, or another program, and collects what it prints.
#pragma once

#include <string>

namespace volley {

struct RunResult {
  int status;  // the exit code, or -1 when it did not exit normally
  std::string out;
};

// `args` go after the binary's path; stderr is kept unless `withStderr` is false.
RunResult RunVolley(const std::string& args, bool withStderr = true);
// The built binary's path, for a command of a test's own.
std::string VolleyBinary();
// One `sh -c` command; what it writes to its stdout is collected.
RunResult RunShell(const std::string& command);
// A shell command line, its stderr kept with its stdout.
RunResult RunCommand(const std::string& command);

}  // namespace volley
