// Start-up, reload, the largest shipped level and its drawing, each as a
// ratio or a count measured in this run:
//  - the `volley` process from start to its first simulated frame of level 1,
//    headless (the byte it writes on --ready-fd, so exit and teardown are
//    left out), against reading and parsing the content files it opens;
//  - `Retry` (a reload of the scene) against the first load;
//  - the largest shipped level's simulation frame while played, and level
//    1's, as a share of a 16.7 ms frame on a core three times slower than
//    this one;
//  - that level's draw calls and triangles (shadow pass included), drawn
//    offscreen at 1080x1920.
// Usage: bench_startup_level [--volley PATH] [--level] (--level: the largest
// level alone, for profiling; --retry-child FILE is the
// fresh process the Retry figure spawns); lines starting "FIGURE" are
// the table scripts/bench prints.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "platform/core/library_time.h"
#include "platform/core/picture.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/render/render_server.h"

extern char** environ;

namespace volley {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Figure(const char* name, const char* goal, double value, const char* unit, bool ok) {
  std::printf("FIGURE\t%s\t%s\t%.3f%s\t%s\n", name, goal, value, unit, ok ? "met" : "MISSED");
}

const std::string kContent = fs::weakly_canonical(VOLLEY_CONTENT_DIR_FOR_BENCH).string();

// Starts a program with its output thrown away; 0 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

int Run(const std::vector<std::string>& args) {
  pid_t pid = Spawn(args);
  if (!pid) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FreshDataDir(const char* name) {
  fs::path d = BenchTempPath(name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// The content files a headless run of one frame opens, from strace; all of
// the content folder when strace is missing.
std::vector<std::string> ContentFilesRead(const std::string& volley) {
  std::string log = BenchTempPath("volley-bench-startup.strace");
  std::set<std::string> files;
  if (Run({"strace", "-f", "-qq", "-e", "trace=openat", "-o", log, volley, "--headless", "--frames", "1", "--data-dir",
           FreshDataDir("volley-bench-startup-trace")}) == 0) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      auto q = line.find('"');
      if (q == std::string::npos || line.find("ENOENT") != std::string::npos) continue;
      auto e = line.find('"', q + 1);
      std::string p = line.substr(q + 1, e - q - 1);
      std::error_code ec;
      std::string c = fs::weakly_canonical(p, ec).string();
      if (!ec && c.rfind(kContent, 0) == 0 && fs::is_regular_file(c)) files.insert(c);
    }
  } else {
    std::printf("startup: no strace here; the whole content folder stands in\n");
    for (auto& e : fs::recursive_directory_iterator(kContent))
      if (e.is_regular_file()) files.insert(e.path().string());
  }
  return {files.begin(), files.end()};
}

// Reading and parsing, nothing else: JSON into documents, PNG into pixels.
double ReadAndParse(const std::vector<std::string>& files) {
  auto t0 = Clock::now();
  size_t sink = 0;
  for (const std::string& f : files) {
    std::string text;
    if (!Files::ReadText(f, text)) continue;
    if (f.ends_with(".json")) {
      Json j = Json::parse(text, nullptr, false);
      sink += j.size();
    } else if (f.ends_with(".png")) {
      Picture p = Picture::FromBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), f);
      sink += static_cast<size_t>(p.width());
    } else {
      sink += text.size();
    }
  }
  auto t1 = Clock::now();
  if (sink == 0) std::printf("startup: nothing read\n");
  return Seconds(t0, t1);
}

// Spawns `args` with a pipe on its descriptor 3 and waits for it; `ready`
// is the time from the spawn to the first byte on the pipe (the whole run
// when none comes), `exited` to its exit. The exit code, -1 when it did not
// exit normally.
int RunToReady(const std::vector<std::string>& args, double& ready, double& exited) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, p[1], 3);
  pid_t pid = 0;
  auto t0 = Clock::now();
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(p[1]);
  if (rc != 0) {
    close(p[0]);
    return -1;
  }
  char byte = 0;
  ssize_t n;
  do n = read(p[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  auto t1 = Clock::now();
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  auto t2 = Clock::now();
  ready = Seconds(t0, n == 1 ? t1 : t2);
  exited = Seconds(t0, t2);
  if (n != 1) std::printf("startup: %s wrote nothing on --ready-fd\n", argv[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StartUp(const std::string& volley) {
  std::vector<std::string> files = ContentFilesRead(volley);
  double ready = 1e9, process = 1e9, parse = 1e9, first = 0;
  // The first run builds level 1's navigation tiles and keeps them in the
  // data folder; the runs after it read them, as a player's next start does.
  std::string data = FreshDataDir("volley-bench-startup");
  for (int r = 0; r < 10; r++) {
    double toReady = 0, toExit = 0;
    int rc =
        RunToReady({volley, "--headless", "--frames", "1", "--data-dir", data, "--ready-fd", "3"}, toReady, toExit);
    if (rc != 0) {
      std::printf("startup: %s exited with %d\n", volley.c_str(), rc);
      return;
    }
    if (r == 0) first = toReady;
    ready = std::min(ready, toReady);
    process = std::min(process, toExit);
    parse = std::min(parse, ReadAndParse(files));
  }
  std::printf(
      "startup: %zu content files; process to first frame %.1f ms (to exit %.1f ms; first run, building the "
      "navigation tiles: %.1f ms to first frame), read and parse %.1f ms\n",
      files.size(), 1e3 * ready, 1e3 * process, 1e3 * first, 1e3 * parse);
  // Retired as a goal: a process that only links the same libraries costs
  // as much as the parse. Shown for the record.
  Figure("headless start-up / read+parse (no goal)", "-", ready / parse, "", true);
}

// An X server of our own for the window figure: Xvfb on the first free
// display from :91, big enough that neither size is scaled down to fit.
struct VirtualDisplay {
  pid_t pid = 0;
  std::string name;
  VirtualDisplay() {
    for (int d = 91; d < 120 && !pid; d++) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(d)) || fs::exists("/tmp/.X" + std::to_string(d) + "-lock"))
        continue;
      std::string display = ":" + std::to_string(d);
      pid_t p = Spawn({"Xvfb", display, "-screen", "0", "1200x2200x24", "-nolisten", "tcp"});
      if (!p) return;  // no Xvfb here
      for (int k = 0; k < 200 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(d)); k++) usleep(10000);
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(d))) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
        continue;
      }
      pid = p;
      name = display;
    }
  }
  ~VirtualDisplay() {
    if (!pid) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// Launch to the first frame drawn in a window, the game against the bare
// SDL2 + GLES 3 program, one launch of each in turn; medians of ten.
void WindowStartUp(const std::string& volley, const std::string& bare) {
  VirtualDisplay x;
  if (!x.pid) {
    std::printf("window: no Xvfb here (apt-get install xvfb); the window figure is not measured\n");
    return;
  }
  setenv("DISPLAY", x.name.c_str(), 1);
  std::string data = FreshDataDir("volley-bench-window");
  const int sizes[2][2] = {{540, 960}, {1080, 1920}};
  for (const auto& sz : sizes) {
    const std::string w = std::to_string(sz[0]), h = std::to_string(sz[1]);
    const std::vector<std::string> game = {volley,       "--frames", "1",          "--size", w + "x" + h,
                                           "--data-dir", data,       "--ready-fd", "3"};
    const std::vector<std::string> plain = {bare, w, h, "3"};
    std::vector<double> gs, bs;
    for (int r = 0; r < 11; r++) {
      double g = 0, b = 0, exitG = 0, exitB = 0;
      if (RunToReady(game, g, exitG) != 0 || RunToReady(plain, b, exitB) != 0) {
        std::printf("window: a launch at %sx%s failed on %s\n", w.c_str(), h.c_str(), x.name.c_str());
        return;
      }
      if (r == 0) continue;  // the first builds the navigation tiles and warms the caches
      gs.push_back(g);
      bs.push_back(b);
    }
    std::sort(gs.begin(), gs.end());
    std::sort(bs.begin(), bs.end());
    const double g = gs[gs.size() / 2], b = bs[bs.size() / 2];
    std::printf(
        "window %sx%s: game %.1f ms (%.1f to %.1f), bare SDL2 + GLES 3 window %.1f ms (%.1f to %.1f), medians of 10\n",
        w.c_str(), h.c_str(), 1e3 * g, 1e3 * gs.front(), 1e3 * gs.back(), 1e3 * b, 1e3 * bs.front(), 1e3 * bs.back());
    const std::string name = "window start-up " + w + "x" + h + " / bare window";
    Figure(name.c_str(), "<= 1.5", g / b, "", g / b <= 1.5);
  }
  unsetenv("DISPLAY");
}

// Templates cached by one engine die with its scene: each engine drops them.
struct DropTemplates {
  void operator()(Engine* e) const {
    delete e;
    Content::ClearTemplates();
  }
};
using EnginePtr = std::unique_ptr<Engine, DropTemplates>;

EnginePtr MakeEngine(bool drawing, const std::string& data) {
  EngineOptions o;
  o.contentDir = VOLLEY_CONTENT_DIR_FOR_BENCH;
  o.dataDir = data;
  o.echoLog = false;
  o.offscreen = drawing;
  if (drawing) {
    o.screenWidth = 1080;
    o.screenHeight = 1920;
  }
  return EnginePtr(new Engine(o));
}

// One first load and the best of ten reloads, in this process; written to
// `out` as "first again" in seconds.
void RetryChild(const std::string& out) {
  std::string data = FreshDataDir("volley-bench-retry");
  double first = 0, again = 1e9;
  {
    auto engine = MakeEngine(false, data);
    auto t0 = Clock::now();
    Scene::Load(0);
    engine->RunHeadlessFrame();
    first = Seconds(t0, Clock::now());
    for (int r = 0; r < 10; r++) {
      auto t1 = Clock::now();
      Scene::Load(0);
      engine->RunHeadlessFrame();
      again = std::min(again, Seconds(t1, Clock::now()));
    }
  }
  std::ofstream(out) << first << " " << again << "\n";
}

// The first load is only a first load in a fresh process (templates and
// clips are cached afterwards), so each sample is a process of its own;
// the median of seven is the figure.
void Retry(const std::string& self) {
  std::string out = BenchTempPath("volley-bench-retry.txt");
  std::vector<double> firsts, agains, ratios;
  for (int r = 0; r < 7; r++) {
    fs::remove(out);
    if (Run({self, "--retry-child", out}) != 0) {
      std::printf("retry: the measuring process failed\n");
      return;
    }
    double first = 0, again = 0;
    std::ifstream in(out);
    if (!(in >> first >> again) || first <= 0) {
      std::printf("retry: no figures from the measuring process\n");
      return;
    }
    firsts.push_back(first);
    agains.push_back(again);
    ratios.push_back(again / first);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "retry: first load and frame %.2f ms, reload and frame %.2f ms (medians of 7 fresh processes); "
      "ratio %.3f to %.3f\n",
      1e3 * median(firsts), 1e3 * median(agains), ratios.front(), ratios.back());
  double ratio = median(ratios);
  Figure("Retry / first load", "<= 0.3", ratio, "", ratio <= 0.3);
}

int UnitsOf(int level, const std::string& data) {
  auto engine = MakeEngine(false, data);
  Store::SetInt("Level", level);
  Scene::Load(0);
  engine->RunHeadlessFrame();
  return static_cast<int>(Scene::FindObjectsOfType<AnimationController>().size());
}

// A finger presses, draws a stroke across the field and lifts, every 1.5 s.
void Finger(int frame) {
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  int k = frame % 90;
  Vector2 p(w * (0.2f + 0.6f * static_cast<float>(k) / 20), h * 0.62f);
  if (k == 0) Input::FeedPointerDown(p);
  if (k > 0 && k < 20) Input::FeedPointerMove(p);
  if (k == 20) Input::FeedPointerUp(p);
}

struct LevelFrame {
  double frame = 1e9, library = 0;  // seconds, the best of three plays
};

// A level's simulation frame over 600 frames of play, best of three.
LevelFrame PlayLevel(int level, const std::string& data) {
  LevelFrame out;
  for (int r = 0; r < 3; r++) {
    auto engine = MakeEngine(false, data);
    Store::SetInt("Level", level);
    Scene::Load(0);
    double total = 0, inside = 0;
    const int frames = 600;
    for (int f = 0; f < frames; f++) {
      Finger(f);
      const double l0 = LibraryTime::TotalSeconds();
      auto t0 = Clock::now();
      engine->RunHeadlessFrame();
      total += Seconds(t0, Clock::now());
      inside += LibraryTime::TotalSeconds() - l0;
    }
    if (total / frames < out.frame) {
      out.frame = total / frames;
      out.library = inside / frames;
    }
  }
  return out;
}

void LargestLevel() {
  std::string data = FreshDataDir("volley-bench-level");
  int best = 1, most = -1;
  // Every designed level, before the pictures cycle.
  for (int level = 1; level <= 60; level++) {
    int n = UnitsOf(level, data);
    if (n > most) most = n, best = level;
  }
  LevelFrame largest = PlayLevel(best, data);
  double share = largest.frame * 3 / (1.0 / 60);
  std::printf("level: the largest is level %d with %d animated units; simulation frame %.3f ms\n", best, most,
              1e3 * largest.frame);
  Figure("largest level frame x3 / 16.7 ms", "<= 20 %", 100 * share, " %", share <= 0.2);
  if (largest.library > 0) {
    std::printf("level: library time inside the frame %.3f ms\n", 1e3 * largest.library);
    Figure("largest level frame / library time in it", "-", largest.frame / largest.library, "", true);
  }
  LevelFrame first = PlayLevel(1, data);
  double firstShare = first.frame * 3 / (1.0 / 60);
  std::printf("level: level 1 simulation frame %.3f ms\n", 1e3 * first.frame);
  Figure("level 1 frame x3 / 16.7 ms", "<= 8 %", 100 * firstShare, " %", firstShare <= 0.08);

  auto engine = MakeEngine(true, data);
  RenderServer* render = engine->GetServer<RenderServer>();
  if (!render) {
    std::printf("level: no offscreen drawing here\n");
    return;
  }
  Store::SetInt("Level", best);
  Scene::Load(0);
  int calls = 0, shadowCalls = 0, triangles = 0;
  double drawn = 0;
  for (int f = 0; f < 120; f++) {
    Finger(f);
    auto t0 = Clock::now();
    engine->RunHeadlessFrame();
    drawn += Seconds(t0, Clock::now());
    const DrawStats& s = render->lastFrameStats();
    calls = std::max(calls, s.drawCalls);
    shadowCalls = std::max(shadowCalls, s.shadowDrawCalls);
    triangles = std::max(triangles, s.triangles);
  }
  std::printf(
      "level: drawn at 1080x1920 on %s: %d draw calls (%d in the shadow pass), %d triangles at most; "
      "%.1f ms a frame with drawing\n",
      "the offscreen renderer", calls, shadowCalls, triangles, 1e3 * drawn / 120);
  Figure("largest level draw calls (most in a frame)", "<= 100", calls, "", calls <= 100);
  Figure("largest level triangles (most in a frame)", "<= 150000", triangles, "", triangles <= 150000);
}

}  // namespace

}  // namespace volley

int main(int argc, char** argv) {
  using namespace volley;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string volley = (fs::path(self).parent_path().parent_path() / "volley").string();
  for (int i = 1; i < argc; i++) {
    // The largest level alone, for profiling it.
    if (std::string(argv[i]) == "--level") {
      LargestLevel();
      return 0;
    }
    // The window figure alone.
    if (std::string(argv[i]) == "--window") {
      WindowStartUp(volley, (fs::path(self).parent_path() / "bench_bare_window").string());
      return 0;
    }
    if (i + 1 >= argc) break;
    if (std::string(argv[i]) == "--volley") volley = argv[i + 1];
    if (std::string(argv[i]) == "--retry-child") {
      RetryChild(argv[i + 1]);
      return 0;
    }
  }
  StartUp(volley);
  WindowStartUp(volley, (fs::path(self).parent_path() / "bench_bare_window").string());
  Retry(self);
  LargestLevel();
  return 0;
}
