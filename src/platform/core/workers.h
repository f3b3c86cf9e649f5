// A small fixed pool of threads for frame work that is independent per
// item (per unit's skeleton, say). The calling thread takes part, so a pool
// of N threads starts N - 1 workers and a pool of 1 runs everything in
// place, in order.
//
// Each thread has its own share of the items and takes it in chunks; one
// done early takes chunks of the others' shares. So which thread runs an
// item changes from run to run: an item may touch only what no
// other item of the same call touches, must not throw, and draws no random
// numbers and writes no trace or log. Then the result is the same whatever
// the thread count.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace volley {

class Workers {
 public:
  static constexpr int kMaxThreads = 64;

  explicit Workers(int threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const { return threads_; }

  // What a phone's cores allow: one thread per core but one, at most 3.
  static int DefaultThreads();
  // The same for a phone of `cores` cores (0 when unknown).
  static int ThreadsForCores(int cores);
  // The count VOLLEY_THREADS names, or DefaultThreads() when it is unset.
  // A value that is not a whole number from 1 to kMaxThreads throws
  // std::runtime_error naming the variable and what it holds.
  static int ThreadsFromEnvironment();
  // Reads `text` as a thread count into `out`; false when it is not one.
  static bool ParseThreads(const std::string& text, int& out);

  // Calls body(begin, end) over [0, count) in chunks of at most `chunk`
  // items (in one range when the work stays on the calling thread) and
  // returns when every item is done. One thread more is woken for every
  // `perThread` items: below that, waking one costs more than it saves.
  // Allocates nothing.
  template <class Body>
  void For(size_t count, size_t chunk, size_t perThread, Body& body) {
    Run(
        count, chunk, perThread, [](void* b, size_t begin, size_t end) { (*static_cast<Body*>(b))(begin, end); },
        &body);
  }

 private:
  using Job = void (*)(void* context, size_t begin, size_t end);
  void Run(size_t count, size_t chunk, size_t perThread, Job job, void* context);
  void Work(int self);
  void TakeChunks(int self, Job job, void* context, size_t chunk);

  int threads_;
  std::vector<std::thread> pool_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;  // bumped for every call that uses the pool
  bool stop_ = false;
  bool open_ = false;  // a call is handing out chunks
  Job job_ = nullptr;
  void* context_ = nullptr;
  size_t chunk_ = 1;
  // Per thread, the items [next, end) of its share not yet taken; any
  // thread done with its own takes from the others'.
  struct alignas(64) Share {
    std::atomic<size_t> next{0};
    size_t end = 0;
  };
  std::array<Share, kMaxThreads> shares_;
  int busy_ = 0;  // workers inside a call's chunks (under mutex_)
};

}  // namespace volley
