/*
 * Turns the per-library nanosecond sums into seconds; the total is added up from separate relaxed
 * loads, so it is not one instant's snapshot.
 */
#include "platform/core/library_time.h"

namespace volley {

bool LibraryTime::compiledIn() {
#ifdef VOLLEY_LIBRARY_TIMERS
  return true;
#else
  return false;
#endif
}

double LibraryTime::Seconds(Library l) {
  return 1e-9 * static_cast<double>(totals_[static_cast<size_t>(l)].load(std::memory_order_relaxed));
}

double LibraryTime::TotalSeconds() {
  double s = 0;
  for (size_t i = 0; i < static_cast<size_t>(Library::Count); i++) s += Seconds(static_cast<Library>(i));
  return s;
}

}  // namespace volley
