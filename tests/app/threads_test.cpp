#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/json.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace {

// The bot plays the last level (66 units, riders on horses and bears,
// falls and get-ups) with the units' animation on one thread and on four:
// the traces, unit lines among them, are the same bytes.
TEST(AppThreads, OneThreadAndFourWriteTheSameTrace) {
  std::string out[2];
  int threads[2] = {1, 4};
  for (int k = 0; k < 2; k++) {
    std::string dir = MakeTempDir("threads" + std::to_string(threads[k]));
    std::ofstream(dir + "/settings.json") << R"({"entries":{"FirstLaunch":{"int":0},"Level":{"int":20}},"version":1})";
    RunResult r = RunVolley("--headless --autoplay --levels 1 --seed 6 --trace - --trace-units 5 --threads " +
                                std::to_string(threads[k]) + " --data-dir " + dir,
                            false);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    out[k] = std::move(r.out);
  }
  EXPECT_TRUE(out[0] == out[1]) << "the traces differ";
  // The run is the one meant: the level, every kind of unit, deaths.
  std::set<long long> levels;
  std::set<std::string> kinds;
  int deaths = 0, getUps = 0;
  std::istringstream in(out[0]);
  std::string line;
  while (std::getline(in, line)) {
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    std::string type = j.value("type", "");
    if (type == "state" && j.contains("level")) levels.insert(j["level"].get<long long>());
    if (type == "unit") kinds.insert(j.value("kind", ""));
    deaths += type == "death";
    getUps += type == "get_up";
  }
  EXPECT_EQ(levels, (std::set<long long>{20}));
  for (const char* k : {"archer", "soldier", "heavy", "horse", "bear", "arrow"}) EXPECT_EQ(kinds.count(k), 1u) << k;
  EXPECT_GT(deaths, 20);
  EXPECT_GT(getUps, 0);
}

TEST(AppThreads, AThreadCountOutOfRangeIsAnOptionError) {
  for (const char* bad : {"0", "65", "two"}) {
    RunResult r = RunVolley(std::string("--headless --frames 1 --threads ") + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.out.find("option --threads: expected a whole number from 1 to 64, got '" + std::string(bad) + "'"),
              std::string::npos)
        << r.out;
  }
  // A bad VOLLEY_THREADS stops the game before it starts, unless --threads says.
  setenv("VOLLEY_THREADS", "lots", 1);
  std::string dir = MakeTempDir("threads-env");
  RunResult env = RunVolley("--headless --frames 1 --data-dir " + dir);
  RunResult given = RunVolley("--headless --frames 1 --threads 2 --data-dir " + dir);
  unsetenv("VOLLEY_THREADS");
  EXPECT_EQ(env.status, 1);
  EXPECT_NE(env.out.find("volley: environment variable VOLLEY_THREADS: expected a whole number from 1 to 64, got "
                         "'lots'"),
            std::string::npos)
      << env.out;
  EXPECT_EQ(given.status, 0) << given.out;
}

}  // namespace
