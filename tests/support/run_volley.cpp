#include "support/run_volley.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace volley {

RunResult RunVolley(const std::string& args, bool withStderr, int killAfter) {
  std::string cmd = (killAfter > 0 ? "timeout -s KILL " + std::to_string(killAfter) + " " : std::string()) +
                    std::string(VOLLEY_BINARY_DIR) + "/volley " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  RunResult r{0, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace volley
