// A crowd of shipped archers: drawing their bodies, bows and arrows under
// the software renderer at 540x960, and a frame with 200 arrows in flight.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_engine.h"
#include "flow/game_controller.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/render_server.h"
#include "shooting/arrow.h"
#include "shooting/player.h"

namespace volley {

namespace {
EngineOptions Options(bool draw, const char* tag) {
  EngineOptions o = BenchOptions(tag);
  o.offscreen = draw;
  o.screenWidth = 540;
  o.screenHeight = 960;
  return o;
}

std::vector<Player*> Squad(int count) {
  Scene::Load(0);
  SceneObject* archer = Content::LoadTemplate("units/archer.json");
  std::vector<Player*> out;
  for (int i = 0; i < count; i++) {
    Vector3 at{static_cast<float>(i % 20) * 1.1f - 11, 0, static_cast<float>(i / 20) * 1.4f - 4};
    out.push_back(Scene::Instantiate(archer, at, Quaternion::Identity())->GetComponent<Player>());
  }
  return out;
}

void BM_Draw200Archers540x960(benchmark::State& state) {
  Engine engine(Options(true, "volley-bench-shooting-draw"));
  auto* server = engine.GetServer<RenderServer>();
  if (!server) {
    state.SkipWithError("no offscreen drawing here");
    return;
  }
  std::vector<Player*> squad = Squad(200);
  engine.RunFrames(3);
  for (auto _ : state) engine.RunHeadlessFrame();
  state.counters["draw_calls"] = server->drawCallsLastFrame();
  state.counters["instances"] = server->lastFrameStats().instances;
  Content::ClearTemplates();
}
BENCHMARK(BM_Draw200Archers540x960)->Unit(benchmark::kMillisecond);

// Headless: the arrows' flight steps and their kinematic trigger bodies.
void BM_Frame200ArrowsInFlight(benchmark::State& state) {
  Engine engine(Options(false, "volley-bench-shooting-flight"));
  std::vector<Player*> squad = Squad(200);
  GameController::Ins()->PlayingGame();
  engine.RunFrames(2);
  long long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh volley whenever the last one has come down.
    if (frames % 40 == 0) {
      for (size_t i = 0; i < squad.size(); i++) {
        Player* p = squad[i];
        if (!p->currArrow) p->SpawnArrow();
        p->Fire({static_cast<float>(i % 20) - 10, 0.05f, 30.0f + static_cast<float>(i / 20)});
        p->LaunchArrow();
      }
    }
    state.ResumeTiming();
    engine.RunHeadlessFrame();
    frames++;
  }
  Content::ClearTemplates();
}
BENCHMARK(BM_Frame200ArrowsInFlight)->Unit(benchmark::kMillisecond);
// The same squad standing: what the flight adds is the difference.
void BM_Frame200ArchersIdle(benchmark::State& state) {
  Engine engine(Options(false, "volley-bench-shooting-idle"));
  std::vector<Player*> squad = Squad(200);
  GameController::Ins()->PlayingGame();
  engine.RunFrames(2);
  for (auto _ : state) engine.RunHeadlessFrame();
  Content::ClearTemplates();
}
BENCHMARK(BM_Frame200ArchersIdle)->Unit(benchmark::kMillisecond);
}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
