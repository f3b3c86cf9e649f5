#include "platform/core/stop_signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace volley {

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
volatile sig_atomic_t gReceived = 0;

// The first of them puts every default back, so a second one ends a run
// that is stuck writing.
void Take(int signal) {
  if (gReceived != 0) return;
  gReceived = signal;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s : kSignals) sigaction(s, &dfl, nullptr);
}
}  // namespace

void StopSignals::Catch() {
  struct sigaction sa {};
  sa.sa_handler = &Take;
  sigemptyset(&sa.sa_mask);
  // Interrupted calls go on: a write cut short by a signal would read as a
  // failed output.
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

int StopSignals::received() { return gReceived; }

void StopSignals::EndAsReceived() {
  const int s = gReceived;
  if (s == 0) return;
  std::fflush(nullptr);
  if (s == SIGQUIT) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  signal(s, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, s);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(s);
  // Not reached unless the signal is ignored by force.
  _exit(128 + s);
}

void StopSignals::Reset() {
  gReceived = 0;
  for (int s : kSignals) signal(s, SIG_DFL);
}

}  // namespace volley
