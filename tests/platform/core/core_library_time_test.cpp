// The library timers' totals are in seconds, whichever library is timed.
#include "platform/core/library_time.h"

#include <gtest/gtest.h>

#include <thread>

namespace volley {

namespace {

TEST(LibraryTime, TotalsAreSecondsOfWhatWasTimed) {
  const double before = LibraryTime::Seconds(Library::Navigation);
  const double total = LibraryTime::TotalSeconds();
  LibraryTime::Add(Library::Navigation, 1'500'000'000);
  EXPECT_DOUBLE_EQ(LibraryTime::Seconds(Library::Navigation) - before, 1.5);
  EXPECT_DOUBLE_EQ(LibraryTime::TotalSeconds() - total, 1.5);
  const double sampling = LibraryTime::Seconds(Library::Sampling);
  {
    LibraryTime::Scope scope(Library::Sampling);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // At least the sleep; far less than a second on any machine.
  const double slept = LibraryTime::Seconds(Library::Sampling) - sampling;
  EXPECT_GE(slept, 0.02);
  EXPECT_LT(slept, 1.0);
}

}  // namespace

}  // namespace volley
