// Killing the game (SIGKILL) while it writes settings never loses or
// damages them: after every kill the store holds, for every key, either
// the value written last or the one being written, and never a default
// where a value had been stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/store.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// The keys in the order the writer cycles through them, one of each kind.
// Key j holds how many times it has been written (its generation).
const char* const kKeys[] = {"Level", "Vibration", "FirstLaunch", "Volume", "Name"};
constexpr int kKeyCount = 5;

int Generation(int j) {
  switch (j) {
    case 3:
      return static_cast<int>(Store::GetFloat(kKeys[j], 0));
    case 4: {
      std::string s = Store::GetString(kKeys[j], "g0");
      return s.size() > 1 && s[0] == 'g' ? std::stoi(s.substr(1)) : -1;
    }
    default:
      return Store::GetInt(kKeys[j], 0);
  }
}

void Write(int j, int generation) {
  switch (j) {
    case 3:
      Store::SetFloat(kKeys[j], static_cast<float>(generation));
      break;
    case 4:
      Store::SetString(kKeys[j], "g" + std::to_string(generation));
      break;
    default:
      Store::SetInt(kKeys[j], generation);
  }
}

// Writes are made in a fixed cycle, so a store that lost nothing and mixed
// nothing is a prefix of that cycle: generations never rise along the keys
// and differ by at most one. The prefix length is their sum. -1 otherwise.
long long WritesInStore() {
  long long sum = 0;
  int first = Generation(0);
  for (int j = 0; j < kKeyCount; j++) {
    int g = Generation(j);
    if (g < 0 || g > first || g < first - 1 || (j > 0 && g > Generation(j - 1))) return -1;
    sum += g;
  }
  return sum;
}

// The writing run: continues the cycle from what the store holds and
// reports each finished write on `fd`. Never returns.
[[noreturn]] void WriterRun(const std::string& dir, int fd) {
  Store::Open(dir);
  long long done = WritesInStore();
  if (done < 0) _exit(3);
  for (long long s = done;; s++) {
    int j = static_cast<int>(s % kKeyCount);
    Write(j, static_cast<int>(s / kKeyCount) + 1);
    long long finished = s + 1;
    if (::write(fd, &finished, sizeof finished) != sizeof finished) _exit(4);
  }
}

class KillDuringSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir("kill"); }
  void TearDown() override {
    Store::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(KillDuringSaveTest, EveryKeyKeepsTheOldOrTheNewValueOver200Kills) {
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> delayUs(0, 25000);
  long long committed = 0;  // writes the runs reported finished, over all runs
  int kills = 0;
  for (int run = 0; run < 200; run++) {
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFd[0]);
      WriterRun(dir, pipeFd[1]);
    }
    ::close(pipeFd[1]);
    // Wait for the run to start writing half the time, so kills also land
    // inside the opening read.
    long long last = committed;
    if (run % 2 == 0) {
      ASSERT_EQ(::read(pipeFd[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " ended on its own, status " << status;
    kills++;
    long long n;
    while (::read(pipeFd[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) last = n;
    ::close(pipeFd[0]);
    committed = std::max(committed, last);

    Store::Open(dir);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      ASSERT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << "run " << run << ": " << e.path();
    long long inStore = WritesInStore();
    ASSERT_GE(inStore, 0) << "run " << run << ": keys from different moments";
    // Everything reported finished is there, and at most the one write in flight besides.
    ASSERT_GE(inStore, committed) << "run " << run << ": finished writes were lost";
    ASSERT_LE(inStore, committed + 1) << "run " << run;
    committed = inStore;
    Store::Close();
  }
  EXPECT_EQ(kills, 200);
  // Runs must have written, or the kills prove nothing.
  EXPECT_GT(committed, 300);
  RecordProperty("writes", std::to_string(committed));
  std::printf("%d kills, %lld settings written\n", kills, committed);
}

}  // namespace

}  // namespace volley
