#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/workers.h"
#include "support/deadline.h"

namespace volley {

namespace {

struct ShareCase {
  int threads;
  size_t count, chunk, perThread = 1;
};

// Named by its numbers: the struct's padding would otherwise make a new test name every build.
void PrintTo(const ShareCase& c, std::ostream* os) {
  *os << c.threads << " threads, " << c.count << " items, chunk " << c.chunk << ", " << c.perThread << " per thread";
}

class WorkersShare : public ::testing::TestWithParam<ShareCase> {};

// Every item runs exactly once, in ranges within [0, count) no longer than
// the chunk when shared out, call after call (a worker waking late must not run a chunk of
// the next call with the last one's body).
TEST_P(WorkersShare, EveryItemRunsOnceInEveryCall) {
  const ShareCase& p = GetParam();
  // A call that never returns (a lost wake-up) fails here, not at the run's limit.
  Deadline deadline(60, "300 calls of the pool");
  Workers pool(p.threads);
  std::vector<std::atomic<int>> runs(p.count);
  std::atomic<bool> badRange{false};
  const bool shared = p.threads > 1 && p.count / std::max<size_t>(p.perThread, 1) > 1;
  const size_t longest = shared ? std::max<size_t>(p.chunk, 1) : p.count;
  const int calls = 300;
  for (int call = 0; call < calls; call++) {
    auto body = [&](size_t begin, size_t end) {
      if (begin >= end || end > p.count || end - begin > longest) badRange = true;
      for (size_t i = begin; i < end && i < p.count; i++) runs[i].fetch_add(1, std::memory_order_relaxed);
    };
    pool.For(p.count, p.chunk, p.perThread, body);
  }
  EXPECT_FALSE(badRange);
  for (size_t i = 0; i < p.count; i++) ASSERT_EQ(runs[i].load(), calls) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkersShare,
                         ::testing::Values(ShareCase{1, 100, 8}, ShareCase{2, 100, 8}, ShareCase{4, 1000, 7},
                                           ShareCase{4, 3, 1}, ShareCase{4, 0, 8}, ShareCase{7, 1, 1},
                                           ShareCase{3, 64, 0}, ShareCase{4, 100, 4, 30}, ShareCase{4, 100, 4, 64}));

// One thread, or too few items to pay for waking another: the caller runs
// them all, in one range.
TEST(Workers, WorkThatStaysOnTheCallingThreadRunsInOneRange) {
  // 50 items at 26 per thread make 50 / 26 = 1, too few for a second thread; at 25 they would make
  // 2.
  for (auto [threads, perThread] : {std::pair<int, size_t>{1, 1}, {4, 26}}) {
    Workers pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    std::vector<std::pair<size_t, size_t>> ranges;
    std::thread::id who;
    // The vector has no lock, which works only because the body stays on the calling thread, the
    // very thing checked below.
    auto body = [&](size_t begin, size_t end) {
      ranges.emplace_back(begin, end);
      who = std::this_thread::get_id();
    };
    pool.For(50, 4, perThread, body);
    EXPECT_EQ(ranges, (std::vector<std::pair<size_t, size_t>>{{0, 50}})) << threads << " threads";
    EXPECT_EQ(who, std::this_thread::get_id());
  }
}

TEST(Workers, ManyThreadsShareTheWork) {
  Deadline deadline(30, "one shared call");
  Workers pool(4);
  std::atomic<int> inside{0}, most{0};
  auto body = [&](size_t, size_t) {
    int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Long enough for the other threads to come in while this one works.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
  };
  pool.For(64, 1, 1, body);
  EXPECT_GT(most.load(), 1);
}

TEST(Workers, ThreadCountsAreReadAsWholeNumbersInRange) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  for (const Case& c :
       {Case{"1", true, 1}, Case{"4", true, 4}, Case{"64", true, 64}, Case{"0", false, 0}, Case{"65", false, 0},
        Case{"", false, 0}, Case{"-2", false, 0}, Case{"3x", false, 0}, Case{" 2", false, 0}, Case{"0004", false, 0}}) {
    // No valid count is -1, so a parse that reports success without setting the value is caught.
    int out = -1;
    EXPECT_EQ(Workers::ParseThreads(c.text, out), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(out, c.value) << "'" << c.text << "'";
    }
  }
  int d = Workers::DefaultThreads();
  EXPECT_GE(d, 1);
  EXPECT_LE(d, 3);
}

// One core is left to the system and the drawing thread, and more than
// three workers cost a phone more in heat than they give.
TEST(Workers, TheDefaultLeavesOneCoreFreeAndUsesAtMostThree) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {16, 3}};
  for (auto [cores, threads] : cases) EXPECT_EQ(Workers::ThreadsForCores(cores), threads) << cores << " cores";
  EXPECT_EQ(Workers::DefaultThreads(), Workers::ThreadsForCores(static_cast<int>(std::thread::hardware_concurrency())));
}

TEST(Workers, TheEnvironmentNamesTheCountAndABadOneIsAClearError) {
  const char* before = std::getenv("VOLLEY_THREADS");
  // Copied because setenv may invalidate the pointer from getenv. The pointer itself is later
  // tested only for null, which tells an unset variable from an empty one.
  std::string kept = before ? before : "";
  setenv("VOLLEY_THREADS", "2", 1);
  EXPECT_EQ(Workers::ThreadsFromEnvironment(), 2);
  setenv("VOLLEY_THREADS", "many", 1);
  try {
    Workers::ThreadsFromEnvironment();
    ADD_FAILURE() << "no error for VOLLEY_THREADS=many";
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("VOLLEY_THREADS"), std::string::npos) << what;
    EXPECT_NE(what.find("from 1 to 64"), std::string::npos) << what;
    EXPECT_NE(what.find("'many'"), std::string::npos) << what;
  }
  unsetenv("VOLLEY_THREADS");
  EXPECT_EQ(Workers::ThreadsFromEnvironment(), Workers::DefaultThreads());
  if (before) setenv("VOLLEY_THREADS", kept.c_str(), 1);
}

}  // namespace

}  // namespace volley
