#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/json.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// Sets `lvlTexture` of every component of `type` in a scene document.
int SetPictures(Json& j, const std::string& type, const std::string& picture) {
  int n = 0;
  if (j.is_object()) {
    if (j.value("type", "") == type && j.contains("lvlTexture")) {
      j["lvlTexture"] = Json::array({picture});
      n++;
    }
    for (auto& [k, v] : j.items()) n += SetPictures(v, type, picture);
  } else if (j.is_array()) {
    for (auto& v : j) n += SetPictures(v, type, picture);
  }
  return n;
}

// The shipped content, linked, with its main scene playing the benchmark
// battle's pictures (256 soldiers, 100 archers): enough skeletons for four
// threads to share the poses.
std::string BattleContent() {
  const fs::path from = ShippedContentPath();
  const fs::path to = MakeTempDir("threads-content");
  fs::create_directories(to / "scenes");
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), to / e.path().filename());
  for (const auto& e : fs::directory_iterator(from / "scenes"))
    if (e.path().filename() != "main.json") fs::create_symlink(e.path(), to / "scenes" / e.path().filename());
  std::ifstream in(from / "scenes" / "main.json");
  std::stringstream text;
  text << in.rdbuf();
  Json scene = Json::parse(text.str());
  EXPECT_EQ(SetPictures(scene, "PlayerManager", "bench/battle_archers.png"), 1);
  EXPECT_EQ(SetPictures(scene, "EnemyManager", "bench/battle_enemies.png"), 1);
  std::ofstream(to / "scenes" / "main.json") << scene.dump(1);
  return to.string();
}

// The bot plays the battle mounted (level 5: riders on horses and bears,
// falls and get-ups) with the units' animation on one thread and on four:
// the traces, unit lines among them, are the same bytes.
TEST(AppThreads, OneThreadAndFourWriteTheSameTrace) {
  const std::string content = BattleContent();
  std::string out[2];
  int threads[2] = {1, 4};
  for (int k = 0; k < 2; k++) {
    std::string dir = MakeTempDir("threads" + std::to_string(threads[k]));
    std::ofstream(dir + "/settings.json") << R"({"entries":{"FirstLaunch":{"int":0},"Level":{"int":5}},"version":1})";
    RunResult r = RunVolley("--headless --autoplay --frames 420 --seed 6 --trace - --trace-units 5 --threads " +
                                std::to_string(threads[k]) + " --content " + content + " --data-dir " + dir,
                            false);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    out[k] = std::move(r.out);
  }
  EXPECT_TRUE(out[0] == out[1]) << "the traces differ";
  // The run is the one meant: every kind of unit, deaths, falls, get-ups.
  std::set<std::string> kinds;
  int deaths = 0, getUps = 0, thrown = 0;
  std::istringstream in(out[0]);
  std::string line;
  while (std::getline(in, line)) {
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    std::string type = j.value("type", "");
    if (type == "unit") kinds.insert(j.value("kind", ""));
    thrown += type == "unit" && j.value("state", "") == "thrown";
    deaths += type == "death";
    getUps += type == "get_up";
  }
  for (const char* k : {"archer", "soldier", "heavy", "horse", "bear", "arrow"}) EXPECT_EQ(kinds.count(k), 1u) << k;
  EXPECT_GT(deaths, 20);
  EXPECT_GT(thrown, 0);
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

}  // namespace volley
