#include "support/deadline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace volley {

Deadline::Deadline(double seconds, std::string what) {
  watch_ = std::thread([this, seconds, what = std::move(what)] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return over_; })) return;
    // The blocked step cannot be unwound; the program ends with a failure that says what hung.
    std::fprintf(stderr, "FAILED: %s did not finish within %g s\n", what.c_str(), seconds);
    std::fflush(stderr);
    std::_Exit(1);
  });
}

Deadline::~Deadline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    over_ = true;
  }
  done_.notify_one();
  watch_.join();
}

}  // namespace volley
