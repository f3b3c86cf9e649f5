// What the aim markers, lead marks and kill effects cost a frame of play,
// and whether they allocate: the shipped level 1, headless, each case run
// with the effect on and with it switched off, so the difference is theirs.
//  - Drawing: a finger held on an 80-point path (the cap, so the path no
//    longer grows), moving every frame; markers and the used line are
//    recomputed from the resampled path each frame.
//  - Bursts: a kill burst started every frame and an explosion every 30
//    frames, from the pools made before the first frame. An archer's death
//    (no "+1") and an enemy's (with the "+1", whose rise is a timed routine)
//    are shown apart.
// The replaced operator new and delete below use malloc and free; GCC sees
// them inlined into std code and takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench_engine.h"
#include "flow/game_controller.h"
#include "hud/aim_markers.h"
#include "hud/lead_cue.h"
#include "hud/play_feedback.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "shooting/draw_manager.h"

namespace volley {

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
}  // namespace

}  // namespace volley

void* operator new(std::size_t n) {
  using namespace volley;
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace volley {

namespace {

void StartLevelOne(Engine& engine) {
  Store::SetInt("Level", 1);
  Store::SetInt("FirstLaunch", 0);
  Scene::Load(0);
  Input::FeedPointerDown({540, 300});
  Input::FeedPointerUp({540, 300});
  engine.RunFrames(2);
}

void SetActive(SceneObject* o, bool on) {
  if (o) o->SetActive(on);
}

// Arg 1: markers and lead marks on; 0: both switched off.
void BM_FrameDrawingHeldAt80Points(benchmark::State& state) {
  bool on = state.range(0) == 1;
  Engine engine(BenchOptions("volley-bench-aim"));
  StartLevelOne(engine);
  SetActive(Scene::FindObjectOfType<AimMarkers>()->object(), on);
  SetActive(Scene::FindObjectOfType<LeadCue>()->object(), on);
  Vector2 p{100, 1250};
  Input::FeedPointerDown(p);
  engine.RunHeadlessFrame();
  // Wider than 80 frames of 10 pixels, so the cap is reached on the way.
  for (int f = 0; f < 90; f++) {
    p.x += 10;
    Input::FeedPointerMove(p);
    engine.RunHeadlessFrame();
  }
  float dx = -4;
  long long frames = 0;
  gAllocations = 0;
  for (auto _ : state) {
    p.x += dx;
    dx = -dx;
    Input::FeedPointerMove(p);
    gCounting = true;
    engine.RunHeadlessFrame();
    gCounting = false;
    frames++;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load()) / static_cast<double>(frames);
  state.counters["path_points"] = static_cast<double>(DrawManager::Ins()->drawList.size());
  Content::ClearTemplates();
}
BENCHMARK(BM_FrameDrawingHeldAt80Points)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: the feedback switched off; 1: an archer's burst every frame;
// 2: an enemy's burst with its "+1" every frame.
void BM_FrameWithBursts(benchmark::State& state) {
  int mode = static_cast<int>(state.range(0));
  Engine engine(BenchOptions("volley-bench-bursts"));
  StartLevelOne(engine);
  SetActive(Scene::FindObjectOfType<PlayFeedback>()->object(), mode != 0);
  long long frames = 0;
  gAllocations = 0;
  for (auto _ : state) {
    gCounting = true;
    Vector3 at{static_cast<float>(frames % 9) - 4, 0, 20};
    PlayFeedback::Kill(at, mode == 2);
    if (frames % 30 == 0 && std::getenv("NOBLAST") == nullptr) PlayFeedback::Explosion({0, 0.5f, 15});
    engine.RunHeadlessFrame();
    gCounting = false;
    frames++;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(gAllocations.load()) / static_cast<double>(frames);
  Content::ClearTemplates();
}
BENCHMARK(BM_FrameWithBursts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
