#include "platform/core/workers.h"

#include "platform/core/json.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace volley {

#ifdef __EMSCRIPTEN__
Workers::Workers(int /*threads*/) : threads_(1) {
#else
Workers::Workers(int threads) : threads_(std::clamp(threads, 1, kMaxThreads)) {
#endif
  pool_.reserve(static_cast<size_t>(threads_ - 1));
  for (int i = 1; i < threads_; i++) pool_.emplace_back([this, i] { Work(i); });
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : pool_) t.join();
}

int Workers::DefaultThreads() {
#ifdef __EMSCRIPTEN__
  // One thread in the browser: every job runs inline.
  return 1;
#else
  return ThreadsForCores(static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

int Workers::ThreadsForCores(int cores) { return std::clamp(cores - 1, 1, 3); }

bool Workers::ParseThreads(const std::string& text, int& out) {
  if (text.empty() || text.size() > 3) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kMaxThreads) return false;
  out = v;
  return true;
}

int Workers::ThreadsFromEnvironment() {
  const char* text = std::getenv("VOLLEY_THREADS");
  if (!text) return DefaultThreads();
  int n = 0;
  if (!ParseThreads(text, n))
    throw std::runtime_error("environment variable VOLLEY_THREADS: expected a whole number from 1 to " +
                             std::to_string(kMaxThreads) + ", got '" + ShownValue(text) + "'");
  return n;
}

void Workers::Run(size_t count, size_t chunk, size_t perThread, Job job, void* context) {
  if (count == 0) return;
  chunk = std::max<size_t>(chunk, 1);
  const size_t used = std::clamp<size_t>(count / std::max<size_t>(perThread, 1), 1, static_cast<size_t>(threads_));
  if (used == 1 || count <= chunk) {
    job(context, 0, count);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    chunk_ = chunk;
    // Each thread's own share, the same items every call while the count
    // stays: a skeleton stays in one core's cache from frame to frame.
    for (size_t k = 0; k < static_cast<size_t>(threads_); k++) {
      shares_[k].next.store(k < used ? k * count / used : 0, std::memory_order_relaxed);
      shares_[k].end = k < used ? (k + 1) * count / used : 0;
    }
    generation_++;
    open_ = true;
  }
  for (size_t k = 1; k < used; k++) wake_.notify_one();
  TakeChunks(0, job, context, chunk);
  // Every chunk is taken; wait for the workers still running theirs. A
  // worker waking after this point skips the call: it is closed.
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  done_.wait(lock, [this] { return busy_ == 0; });
}

void Workers::TakeChunks(int self, Job job, void* context, size_t chunk) {
  // Its own share first, then what is left of the others'.
  for (int i = 0; i < threads_; i++) {
    Share& share = shares_[static_cast<size_t>((self + i) % threads_)];
    for (;;) {
      size_t begin = share.next.fetch_add(chunk, std::memory_order_relaxed);
      if (begin >= share.end) break;
      job(context, begin, std::min(begin + chunk, share.end));
    }
  }
}

void Workers::Work(int self) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    busy_++;
    Job job = job_;
    void* context = context_;
    size_t chunk = chunk_;
    lock.unlock();
    TakeChunks(self, job, context, chunk);
    lock.lock();
    if (--busy_ == 0 && !open_) done_.notify_one();
  }
}

}  // namespace volley
