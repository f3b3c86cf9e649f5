#include "platform/core/workers.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

Workers::Workers(int threads) : threads_(std::clamp(threads, 1, kMaxThreads)) {
  pool_.reserve(static_cast<size_t>(threads_ - 1));
  for (int i = 1; i < threads_; i++) pool_.emplace_back([this] { Work(); });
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
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 3);
}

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
                             std::to_string(kMaxThreads) + ", got '" + text + "'");
  return n;
}

void Workers::Run(size_t count, size_t chunk, Job job, void* context) {
  if (count == 0) return;
  chunk = std::max<size_t>(chunk, 1);
  if (pool_.empty() || count <= chunk) {
    job(context, 0, count);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    count_ = count;
    chunk_ = chunk;
    next_.store(0, std::memory_order_relaxed);
    generation_++;
    open_ = true;
  }
  wake_.notify_all();
  TakeChunks(job, context, count, chunk);
  // Every chunk is taken; wait for the workers still running theirs. A
  // worker waking after this point skips the call: it is closed.
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  done_.wait(lock, [this] { return busy_ == 0; });
}

void Workers::TakeChunks(Job job, void* context, size_t count, size_t chunk) {
  for (;;) {
    size_t begin = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (begin >= count) return;
    job(context, begin, std::min(begin + chunk, count));
  }
}

void Workers::Work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    busy_++;
    Job job = job_;
    void* context = context_;
    size_t count = count_, chunk = chunk_;
    lock.unlock();
    TakeChunks(job, context, count, chunk);
    lock.lock();
    if (--busy_ == 0 && !open_) done_.notify_one();
  }
}
