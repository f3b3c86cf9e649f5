/*
 * Each runner builds one shell line and passes it to RunShell, which collects its stdout through a
 * pipe.
 */
#include "support/run_volley.h"

#include <sys/wait.h>

#include <cstdio>

namespace volley {

std::string VolleyBinary() { return std::string(VOLLEY_BINARY_DIR) + "/volley"; }

RunResult RunShell(const std::string& command) {
  RunResult r{0, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Reading to end of file first keeps a child with much output from blocking on a full pipe while
  // pclose waits.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

RunResult RunCommand(const std::string& command) { return RunShell(command + " 2>&1"); }

RunResult RunVolley(const std::string& args, bool withStderr) {
  // The shell splits and expands args, so callers quote them themselves.
  return RunShell(VolleyBinary() + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null"));
}

}  // namespace volley
