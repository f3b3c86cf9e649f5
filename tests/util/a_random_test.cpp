/*
 * Checks the random draws of A and the list helpers of Extensions. Rules that must hold for each
 * draw, such as bounds and distinct numbers, are asserted over many repeats, while fairness is
 * judged by counting outcomes against a tolerance. The fixture reseeds the shared generator before
 * each of its tests. The last two tests turn to locking: two threads emptying one list, and
 * separate locks for separate lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "platform/core/random.h"
#include "util/a.h"
#include "util/extensions.h"

namespace volley {

namespace {

class RandomTest : public ::testing::Test {
 protected:
  // Reseeding here keeps the draws of a test independent of which tests ran before it.
  void SetUp() override { Random::Seed(1234); }
};

TEST_F(RandomTest, RangesStayInBounds) {
  std::set<int> ints;
  for (int i = 0; i < 2000; i++) {
    int v = A::RangeI(7, 10);
    ASSERT_GE(v, 7);
    ASSERT_LT(v, 10);
    ints.insert(v);
    float f = A::RangeF(-2, 3);
    ASSERT_GE(f, -2);
    ASSERT_LE(f, 3);
    ASSERT_NE(A::randomSign(), 0);
    ASSERT_FALSE(A::randomChance(0));
    ASSERT_FALSE(A::randomChance(-5));
    ASSERT_TRUE(A::randomChance(100));
    ASSERT_TRUE(A::randomChance(250));
  }
  // The upper bound of RangeI is exclusive, and the set shows that each of 7, 8 and 9 does come
  // up. RangeF may return its upper bound.
  EXPECT_EQ(ints, (std::set<int>{7, 8, 9}));
}

TEST_F(RandomTest, CoinsAndChancesAreRoughlyFair) {
  int heads = 0, plus = 0, chance = 0;
  const int n = 20000;
  for (int i = 0; i < n; i++) {
    heads += A::randomBool();
    plus += A::randomSign() > 0;
    chance += A::randomChance(30);
  }
  // With 20000 draws the standard deviation is about 0.0035, so 0.02 is more than five of them.
  EXPECT_NEAR(heads / double(n), 0.5, 0.02);
  EXPECT_NEAR(plus / double(n), 0.5, 0.02);
  EXPECT_NEAR(chance / double(n), 0.3, 0.02);
}

TEST_F(RandomTest, RandomPopNumbersDrawsDistinctNumbers) {
  for (int run = 0; run < 200; run++) {
    EXPECT_EQ(A::RandomPopNumbers(3, 3, true), (std::vector<int>{0, 1, 2}));
    // Asking for more numbers than exist is cut to the range: 5 out of 0..2 gives all three. Zero
    // or negative arguments give an empty list.
    auto five = A::RandomPopNumbers(5, 3, false);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(std::set<int>(five.begin(), five.end()), (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(A::RandomPopNumbers(2, 0, false).empty());
    EXPECT_TRUE(A::RandomPopNumbers(2, -4, false).empty());
    EXPECT_TRUE(A::RandomPopNumbers(-1, 5, false).empty());
    auto some = A::RandomPopNumbers(4, 10, true);
    ASSERT_EQ(some.size(), 4u);
    EXPECT_TRUE(std::is_sorted(some.begin(), some.end()));
    EXPECT_EQ(std::set<int>(some.begin(), some.end()).size(), 4u);
    for (int v : some) EXPECT_TRUE(v >= 0 && v < 10);
  }
}

TEST_F(RandomTest, UnsortedDrawsKeepTheirOrder) {
  bool sawUnsorted = false;
  // Four distinct numbers come out sorted by chance once in 24 draws, so 50 sorted draws in a row
  // would mean the flag is ignored.
  for (int run = 0; run < 50 && !sawUnsorted; run++) {
    auto v = A::RandomPopNumbers(4, 10, false);
    sawUnsorted = !std::is_sorted(v.begin(), v.end());
  }
  EXPECT_TRUE(sawUnsorted);
}

TEST_F(RandomTest, RandomPopNumbersExclSkipsTheExcluded) {
  std::set<std::vector<int>> seen;
  for (int run = 0; run < 200; run++) {
    auto two = A::RandomPopNumbersExcl(2, 4, {1, 3});
    EXPECT_TRUE(two == (std::vector<int>{0, 2}) || two == (std::vector<int>{2, 0}));
    seen.insert(two);
    EXPECT_EQ(A::RandomPopNumbersExcl(3, 4, {1, 3}).size(), 2u);
    EXPECT_TRUE(A::RandomPopNumbersExcl(0, 4, {}).empty());
    EXPECT_TRUE(A::RandomPopNumbersExcl(3, 3, {0, 1, 2}).empty());
  }
  // Excluding 1 and 3 from 0..3 leaves 0 and 2; both orders must turn up within the 200 runs.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RandomTest, AddRandomRangeToListAppendsDistinctNumbers) {
  std::vector<int> list = {42};
  A::AddRandomRangeToList(list, 3, 5);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], 42);
  std::set<int> added(list.begin() + 1, list.end());
  EXPECT_EQ(added.size(), 3u);
  for (int v : added) EXPECT_TRUE(v >= 0 && v < 5);
  // Asking for 9 numbers below 2 can add only two, taking the list from 4 to 6.
  A::AddRandomRangeToList(list, 9, 2);
  EXPECT_EQ(list.size(), 6u);
}

TEST_F(RandomTest, ShuffleOfTwoIsFair) {
  // 10000 seeded shuffles: each order should come up half the time; the
  // tolerance is about five standard deviations (0.005 each).
  int swapped = 0;
  const int n = 10000;
  for (int i = 0; i < n; i++) {
    std::vector<char> v = {'a', 'b'};
    Extensions::Shuffle(v);
    ASSERT_TRUE(v == (std::vector<char>{'a', 'b'}) || v == (std::vector<char>{'b', 'a'}));
    swapped += v[0] == 'b';
  }
  EXPECT_NEAR(swapped / double(n), 0.5, 0.025);
}

TEST_F(RandomTest, ShuffleKeepsTheElementsAndLeavesTinyListsAlone) {
  std::vector<int> one = {7};
  Extensions::Shuffle(one);
  EXPECT_EQ(one, std::vector<int>{7});
  std::vector<int> none;
  Extensions::Shuffle(none);
  EXPECT_TRUE(none.empty());
  std::vector<int> many(30);
  for (int i = 0; i < 30; i++) many[i] = i;
  std::vector<int> copy = many;
  Extensions::Shuffle(copy);
  EXPECT_NE(copy, many);
  std::sort(copy.begin(), copy.end());
  EXPECT_EQ(copy, many);
  // vector<bool> hands out proxy objects instead of bool references, so this also checks that
  // Shuffle compiles and swaps correctly for it.
  std::vector<bool> flags = {true, false, false};
  Extensions::Shuffle(flags);
  EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 1);
}

TEST_F(RandomTest, RemoveAndGetTakesTheElementAndClosesUp) {
  std::vector<std::string> v = {"a", "b", "c", "d"};
  EXPECT_EQ(Extensions::RemoveAndGet(v, 1), "b");
  // The rest keeps its order, which swapping in the last element would break.
  EXPECT_EQ(v, (std::vector<std::string>{"a", "c", "d"}));
  std::set<std::string> taken;
  while (!v.empty()) taken.insert(Extensions::RemoveAndGetRandom(v));
  EXPECT_EQ(taken, (std::set<std::string>{"a", "c", "d"}));
}

TEST_F(RandomTest, TwoThreadsNeverTakeTheSameElement) {
  for (int round = 0; round < 20; round++) {
    std::vector<int> list(2000);
    for (int i = 0; i < 2000; i++) list[i] = i;
    std::vector<int> got[2];
    std::atomic<bool> go{false};
    auto worker = [&](int w) {
      // Both threads spin until the flag is set, so that their removals overlap instead of one
      // finishing before the other starts.
      while (!go) {
      }
      // Two threads taking 1000 each use up exactly the 2000 elements, so neither asks an empty
      // list. Each writes only to its own `got` entry, which needs no lock.
      for (int i = 0; i < 1000; i++)
        got[w].push_back(w == 0 ? Extensions::RemoveAndGet(list, 0) : Extensions::RemoveAndGetRandom(list));
    };
    std::thread t0(worker, 0), t1(worker, 1);
    go = true;
    t0.join();
    t1.join();
    EXPECT_TRUE(list.empty());
    std::set<int> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    // The set merges duplicates, so 2000 entries mean that no element was taken twice or lost.
    ASSERT_EQ(all.size(), 2000u) << "an element was taken twice in round " << round;
  }
}

TEST(Extensions, EachListHasItsOwnLock) {
  std::vector<int> a, b;
  // The lock is looked up by the list's address: the same address must give the same lock object,
  // or two callers would not exclude each other.
  EXPECT_EQ(&Extensions::LockFor(&a), &Extensions::LockFor(&a));
  EXPECT_NE(&Extensions::LockFor(&a), &Extensions::LockFor(&b));
}

}  // namespace

}  // namespace volley
