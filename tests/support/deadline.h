// A test step that could block (a lock, a pipe, a link loop, a worker that
// never finishes) fails in seconds instead of waiting out the run's limit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace volley {

class Deadline {
 public:
  // Ends the test program with `what` named when not destroyed within `seconds`.
  Deadline(double seconds, std::string what);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread watch_;
};

}  // namespace volley
