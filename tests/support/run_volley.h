// Runs the built volley binary and collects what it prints.
#pragma once

#include <string>

namespace volley {

struct RunResult {
  int status;  // the exit code, or -1 when it did not exit normally
  std::string out;
};

// `args` go after the binary's path; stderr is kept unless `withStderr` is
// false. With `killAfter` seconds, a run still going then is killed (status
// 137), so that a hang fails the test instead of stopping it.
RunResult RunVolley(const std::string& args, bool withStderr = true, int killAfter = 0);

}  // namespace volley
