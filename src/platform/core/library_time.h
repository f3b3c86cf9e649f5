// Time spent inside the libraries under the engine, summed where the
// layers call them: Bullet's step and queries, DetourCrowd's update and
// queries, and the clip sampling kernel. The benchmarks divide a frame by
// it to show what the engine itself costs. Only a build configured with
// VOLLEY_LIBRARY_TIMERS (scripts/bench) times anything; elsewhere the scope
// is empty and the totals stay 0.
#pragma once

#include <array>
#include <atomic>
#include <chrono>

namespace volley {

enum class Library { Physics, Navigation, Sampling, Count };

class LibraryTime {
 public:
  // Whether this build times library calls at all.
  static bool compiledIn();
  // Seconds inside `l` since the process started.
  static double Seconds(Library l);
  static double TotalSeconds();
  static void Add(Library l, long long nanoseconds) {
    totals_[static_cast<size_t>(l)].fetch_add(nanoseconds, std::memory_order_relaxed);
  }

  class Scope {
   public:
    explicit Scope(Library l) : library_(l), start_(std::chrono::steady_clock::now()) {}
    ~Scope() {
      Add(library_,
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Library library_;
    std::chrono::steady_clock::time_point start_;
  };

 private:
  static inline std::array<std::atomic<long long>, static_cast<size_t>(Library::Count)> totals_{};
};

#ifdef VOLLEY_LIBRARY_TIMERS
#define VOLLEY_LIBRARY_CONCAT2(a, b) a##b
#define VOLLEY_LIBRARY_CONCAT(a, b) VOLLEY_LIBRARY_CONCAT2(a, b)
// Times the rest of the enclosing block as spent inside library `l`.
#define VOLLEY_LIBRARY_SCOPE(l) const LibraryTime::Scope VOLLEY_LIBRARY_CONCAT(libraryScope, __LINE__)(Library::l)
#else
#define VOLLEY_LIBRARY_SCOPE(l) static_cast<void>(0)
#endif

}  // namespace volley
