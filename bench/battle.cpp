// A battle of 256 soldiers (content/bench/battle_enemies.png, 16 by 16, the
// most a level picture may place) charging 100 archers (battle_archers.png, 20 by 5), played headless by the
// autoplay bot through the game's own input path: arrows, deaths, ragdolls.
// The main scene is played as shipped except for its level pictures, which
// are these two (a patched copy of scenes/main.json in a folder of links to
// the content). Played twice: on foot as level 1, and mounted as level 5,
// where every soldier rides an animal and a rider thrown off gets up.
//
// Figure: the simulation frame (the engine's frame alone, not the bot's
// look at the game before it) x 3 / 16.7 ms, the share of a phone frame on
// a core three times slower than this one; and the frame against the
// library time inside it.
// Usage: bench_battle [--frames N] [--mounted | --foot] (one variant alone,
// for profiling) [--threads N] (threads sharing the units' animation; by
// default VOLLEY_THREADS or the engine's own choice). Lines starting
// "FIGURE" are the table scripts/bench prints.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "autoplay.h"
#include "bench_engine.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/library_time.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/workers.h"
#include "ragdoll/ragdoll_manager.h"
#include "units/animal.h"
#include "units/enemy.h"

namespace volley {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Figure(const char* name, const char* goal, double value, const char* unit, bool ok) {
  std::printf("FIGURE\t%s\t%s\t%.3f%s\t%s\n", name, goal, value, unit, ok ? "met" : "MISSED");
}

// Sets `lvlTexture` of every component of `type` in the scene document.
int SetPictures(Json& j, const std::string& type, const std::string& picture) {
  int n = 0;
  if (j.is_object()) {
    if (j.contains("type") && j["type"] == type && j.contains("lvlTexture")) {
      j["lvlTexture"] = Json::array({picture});
      n++;
    }
    for (auto& [k, v] : j.items()) n += SetPictures(v, type, picture);
  } else if (j.is_array()) {
    for (auto& v : j) n += SetPictures(v, type, picture);
  }
  return n;
}

// A content folder of links to the real one, whose scenes/main.json plays
// the battle pictures. Empty on failure (said why).
std::string BattleContent() {
  const fs::path from = fs::weakly_canonical(VOLLEY_CONTENT_DIR_FOR_BENCH);
  const fs::path to = BenchTempPath("volley-bench-battle-content");
  fs::remove_all(to);
  fs::create_directories(to / "scenes");
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), to / e.path().filename());
  for (const auto& e : fs::directory_iterator(from / "scenes"))
    if (e.path().filename() != "main.json") fs::create_symlink(e.path(), to / "scenes" / e.path().filename());
  std::ifstream in(from / "scenes" / "main.json");
  std::stringstream text;
  text << in.rdbuf();
  Json scene = Json::parse(text.str(), nullptr, false);
  if (scene.is_discarded()) {
    std::printf("battle: %s is not JSON\n", (from / "scenes" / "main.json").c_str());
    return "";
  }
  if (SetPictures(scene, "PlayerManager", "bench/battle_archers.png") != 1 ||
      SetPictures(scene, "EnemyManager", "bench/battle_enemies.png") != 1) {
    std::printf("battle: scenes/main.json has not one PlayerManager and one EnemyManager with lvlTexture\n");
    return "";
  }
  std::ofstream(to / "scenes" / "main.json") << scene.dump(1);
  return to.string();
}

// The animation step's wall time inside the engine's frame. The engine
// calls every server's Navigate, then every server's Animate, in the order
// they were added, and only the animation server animates; added last,
// this one's two calls bracket the animation step.
class AnimationStopwatch : public Server {
 public:
  void Navigate(float) override { start_ = Clock::now(); }
  void Animate(float) override {
    if (timing) seconds += Seconds(start_, Clock::now());
  }
  bool timing = false;
  double seconds = 0;

 private:
  Clock::time_point start_;
};

struct Played {
  double frame = 0, library = 0, animation = 0;  // seconds per frame
  double lastFrames = 0;                         // the last 100 frames alone (many ragdolls lying)
  int threads = 1;
  int enemies = 0, animals = 0, dead = 0, deadAnimals = 0, getUps = 0, falls = 0, arrows = 0, levels = 0;
};

Played Play(const std::string& content, int level, int frames, int threads) {
  fs::path data = BenchTempPath("volley-bench-battle-data");
  fs::create_directories(data);
  Played out;
  {
    EngineOptions o;
    o.contentDir = content;
    o.dataDir = data.string();
    o.echoLog = false;
    o.seed = 25;
    o.threads = threads;
    auto engine = std::make_unique<Engine>(o);
    out.threads = engine->workers().threads();
    auto* watch = new AnimationStopwatch;
    engine->AddServer(std::unique_ptr<Server>(watch));
    Store::SetInt("Level", level);
    Scene::Load(0);
    Autoplay bot(0);
    std::vector<RagdollState> last;
    const int warm = 30;
    double total = 0, inside = 0, last100 = 0;
    for (int f = 0; f < frames; f++) {
      bot.BeforeFrame();
      watch->timing = f >= warm;
      const double l0 = LibraryTime::TotalSeconds();
      auto t0 = Clock::now();
      engine->RunHeadlessFrame();
      auto t1 = Clock::now();
      if (f >= warm) {
        total += Seconds(t0, t1);
        if (f >= frames - 100) last100 += Seconds(t0, t1);
        inside += LibraryTime::TotalSeconds() - l0;
      }
      if (f == 0) {
        out.enemies = static_cast<int>(Scene::FindObjectsOfType<Enemy>().size());
        out.animals = static_cast<int>(Scene::FindObjectsOfType<Animal>().size());
      }
      // Falls and get-ups, from the skeletons' modes (a get-up's blend
      // lasts half a second: a look every fifth frame sees each one).
      if (f % 5 != 0) continue;
      auto rms = Scene::FindObjectsOfType<RagdollManager>();
      last.resize(std::max(last.size(), rms.size()), RagdollState::Animated);
      for (size_t i = 0; i < rms.size(); i++) {
        RagdollState now = rms[i]->state();
        if (last[i] == RagdollState::Animated && now == RagdollState::WaitStablePosition) out.falls++;
        if (last[i] == RagdollState::BlendToAnim && now == RagdollState::Animated) out.getUps++;
        last[i] = now;
      }
    }
    for (Enemy* e : Scene::FindObjectsOfType<Enemy>()) out.dead += e->isDead;
    for (Animal* a : Scene::FindObjectsOfType<Animal>()) out.deadAnimals += a->isDead;
    for (const LevelResult& r : bot.results()) {
      out.arrows += r.arrows;
      out.levels++;
    }
    out.frame = total / (frames - warm);
    out.lastFrames = last100 / std::min(100, frames - warm);
    out.library = inside / (frames - warm);
    out.animation = watch->seconds / (frames - warm);
  }
  Content::ClearTemplates();
  return out;
}

void Report(const char* variant, const Played& p) {
  std::printf(
      "battle, %s: %d soldiers, %d animals at the start; after the run %d soldiers and %d animals lie dead, %d "
      "falls from a mount, %d get-ups, %d levels ended, %d arrows in ended levels; frame %.3f ms, library time in "
      "it %.3f ms, animation step in it %.3f ms, last 100 frames %.3f ms; %d thread%s\n",
      variant, p.enemies, p.animals, p.dead, p.deadAnimals, p.falls, p.getUps, p.levels, p.arrows, 1e3 * p.frame,
      1e3 * p.library, 1e3 * p.animation, 1e3 * p.lastFrames, p.threads, p.threads == 1 ? "" : "s");
}

}  // namespace

}  // namespace volley

int main(int argc, char** argv) {
  using namespace volley;
  int frames = 900, threads = 0;
  bool foot = true, mounted = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::max(60, std::atoi(argv[++i]));
    if (a == "--mounted") foot = false;
    if (a == "--foot") mounted = false;
    if (a == "--threads" && i + 1 < argc && !Workers::ParseThreads(argv[++i], threads)) {
      std::printf("battle: --threads %s: expected a whole number from 1 to %d\n", argv[i], Workers::kMaxThreads);
      return 2;
    }
  }
  std::string content = BattleContent();
  if (content.empty()) return 1;
  if (foot) {
    Played p = Play(content, 1, frames, threads);
    Report("on foot (level 1)", p);
    double share = p.frame * 3 / (1.0 / 60);
    std::string t = ", " + std::to_string(p.threads) + (p.threads == 1 ? " thread" : " threads");
    // One thread (the browser) has a whole phone frame; threads, half of one.
    const double goal = p.threads == 1 ? 1.0 : 0.5;
    const char* goalText = p.threads == 1 ? "<= 100 %" : "<= 50 %";
    Figure(("battle 256 v 100 frame x3 / 16.7 ms" + t).c_str(), goalText, 100 * share, " %", share <= goal);
    double lastShare = p.lastFrames * 3 / (1.0 / 60);
    Figure(("battle 256 v 100, last 100 frames, x3 / 16.7 ms" + t).c_str(), goalText, 100 * lastShare, " %",
           lastShare <= goal);
    if (p.library > 0) Figure(("battle frame / library time in it" + t).c_str(), "-", p.frame / p.library, "", true);
    Figure(("battle animation step (sampling, pose writes, state machines)" + t).c_str(), "-", 1e3 * p.animation, " ms",
           true);
  }
  if (mounted) {
    Played p = Play(content, 5, frames, threads);
    Report("mounted (level 5)", p);
    double share = p.frame * 3 / (1.0 / 60);
    std::string t = ", " + std::to_string(p.threads) + (p.threads == 1 ? " thread" : " threads");
    Figure(("battle 256 mounted v 100 frame x3 / 16.7 ms" + t).c_str(), "-", 100 * share, " %", true);
  }
  return 0;
}
