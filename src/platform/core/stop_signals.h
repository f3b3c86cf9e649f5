// SIGTERM, SIGINT, SIGHUP and SIGQUIT as a request to stop: the frame under
// way finishes, every output is written and closed, and then the process
// ends as that signal ends it, so whoever sent it sees the status it expects.
// A second signal while the outputs are written ends the process at once.
#pragma once

namespace volley {

class StopSignals {
 public:
  // Takes the four signals from here on; a window's library then leaves
  // them to us.
  static void Catch();
  // 0 until one of them came, then the first that did.
  static int received();
  // After the outputs are closed: the signal's own end (no core file for
  // SIGQUIT: the run shut down cleanly). Returns only when none came.
  static void EndAsReceived();
  // Tests: forget a signal taken, and give the four their default action back.
  static void Reset();
};

}  // namespace volley
