// A navigation cache damaged inside its tiles, with the checksum made right
// again as a faulty writer would leave it, never stops a start of the game:
// each start ends on its own, and a file it refuses is set aside and built
// anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/files.h"
#include "platform/navigation/nav_mesh.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A headless start of the first level that plays it for `frames`, killed
// after a minute if it has not ended by then.
RunResult Play(const std::string& dataDir, int frames) {
  return RunVolley("--headless --autoplay --frames " + std::to_string(frames) + " --seed 1 --data-dir " + dataDir, true,
                   60);
}

Bytes Read(const std::string& path) {
  Bytes b;
  EXPECT_TRUE(Files::ReadBytes(path, b)) << path;
  return b;
}

// The byte ranges of Detour data in a tiles file: after a 32-byte header
// and the key, each tile's 36-byte record ends with the size of its data.
std::vector<std::pair<size_t, size_t>> TileData(const Bytes& file) {
  std::vector<std::pair<size_t, size_t>> out;
  uint32_t tiles = 0;
  uint64_t key = 0;
  std::memcpy(&tiles, &file[12], 4);
  std::memcpy(&key, &file[32], 8);
  size_t at = 40 + key;
  for (uint32_t t = 0; t < tiles && at + 36 <= file.size(); t++) {
    uint32_t size = 0;
    std::memcpy(&size, &file[at + 32], 4);
    at += 36;
    if (size > 0) out.emplace_back(at, at + size);
    at += size;
  }
  EXPECT_EQ(at, file.size());
  return out;
}

TEST(NavigationCache, AHundredFlipsInsideTheTilesNeverStopAStart) {
  const std::string dir = MakeTempDir("navflips");
  const std::string goodDir = dir + "/good";
  // Only the first level's field is built before the first frame.
  ASSERT_EQ(Play(goodDir, 1).status, 0);
  std::string name;
  for (const auto& e : fs::directory_iterator(goodDir + "/navmesh"))
    if (e.path().extension() == ".navtiles") {
      ASSERT_TRUE(name.empty()) << e.path();
      name = e.path().filename().string();
    }
  ASSERT_FALSE(name.empty());
  const Bytes good = Read(goodDir + "/navmesh/" + name);
  const auto ranges = TileData(good);
  size_t inTiles = 0;
  for (auto [from, to] : ranges) inTiles += to - from;
  ASSERT_GT(inTiles, 1000u);

  constexpr int kStarts = 100;
  std::mt19937 random(34);
  std::vector<Bytes> bad(kStarts, good);
  for (Bytes& b : bad) {
    size_t k = std::uniform_int_distribution<size_t>(0, inTiles - 1)(random);
    for (auto [from, to] : ranges) {
      if (k < to - from) {
        b[from + k] ^= static_cast<unsigned char>(std::uniform_int_distribution<int>(1, 255)(random));
        break;
      }
      k -= to - from;
    }
    NavMeshData::ResealCacheFile(b);
  }

  // Four starts at a time.
  std::vector<RunResult> starts(kStarts);
  std::mutex next;
  int taken = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; w++)
    workers.emplace_back([&] {
      for (;;) {
        int i;
        {
          std::lock_guard<std::mutex> hold(next);
          if (taken == kStarts) return;
          i = taken++;
        }
        const std::string data = dir + "/start" + std::to_string(i);
        fs::create_directories(data + "/navmesh");
        if (!Files::WriteBytes(data + "/navmesh/" + name, bad[i].data(), bad[i].size(), false)) return;
        starts[i] = Play(data, 300);
      }
    });
  for (std::thread& t : workers) t.join();

  int refused = 0;
  for (int i = 0; i < kStarts; i++) {
    SCOPED_TRACE("start " + std::to_string(i));
    const RunResult& s = starts[i];
    EXPECT_EQ(s.status, 0) << s.out.substr(0, 300);
    if (s.status != 0) continue;
    const std::string folder = dir + "/start" + std::to_string(i) + "/navmesh/";
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0) aside.push_back(e.path().string());
    size_t warnings = 0;
    for (size_t at = s.out.find("navigation tiles"); at != std::string::npos;
         at = s.out.find("navigation tiles", at + 1))
      warnings++;
    if (Read(folder + name) == bad[i]) {
      // Read and used: a flip Detour never looks at (a link it rewrites, a flag).
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(warnings, 0u) << s.out;
      continue;
    }
    refused++;
    EXPECT_EQ(Read(folder + name), good) << "the build puts the good file back";
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Read(aside[0]), bad[i]);
    EXPECT_EQ(warnings, 1u) << s.out;
  }
  // A third or so land on something the reader must refuse; most of the
  // rest on links Detour writes afresh, or on a point's or bound's value.
  EXPECT_GE(refused, 20);
  RecordProperty("refused", refused);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

}  // namespace volley
