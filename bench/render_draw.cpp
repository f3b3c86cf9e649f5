// Drawing cost of a full level's worth of humanoids under the software
// renderer: 200 units of 16 box, capsule and sphere parts at 540x960.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench_engine.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/render_server.h"
#include "platform/render/renderer.h"

namespace volley {

namespace {
// Needs at least four entries in `mats`: 0 for the ground, 1 for the first 40 units, 2 and 3 for
// the rest. The renderers are given pointers into the vector, so it must not grow or go away while
// the scene uses it.
void BuildLevel(std::vector<Material>& mats) {
  SceneObject* cam = Scene::CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->node()->SetPosition({0, 28, -14});
  cam->node()->SetRotation(Quaternion::Euler(50, 0, 0));
  cam->AddComponent<Camera>();
  Scene::CreateObject("Sun")->AddComponent<Light>()->node()->SetRotation(Quaternion::Euler(55, -30, 0));
  auto* ground = Scene::CreateObject("Ground")->AddComponent<MeshRenderer>();
  ground->mesh = PrimitiveType::Plane;
  ground->node()->SetLocalScale({10, 1, 10});
  ground->SetSharedMaterial(&mats[0]);
  const PrimitiveType kinds[3] = {PrimitiveType::Box, PrimitiveType::Capsule, PrimitiveType::Sphere};
  for (int u = 0; u < 200; u++) {
    SceneObject* root = Scene::CreateObject("Unit");
    bool archer = u < 40;
    // Rows of 20 along x, from -9 to 8.1; archers stand at z -2 and -1, the others from z 12 to
    // 19. Unit 45 is no archer and lands at x = 5 * 0.9 - 9 = -4.5, z = 12.
    root->node()->SetPosition({static_cast<float>(u % 20) * 0.9f - 9, 0,
                               archer ? -2.0f + static_cast<float>(u / 20) : 12.0f + static_cast<float>(u / 20 - 2)});
    for (int k = 0; k < 16; k++) {
      SceneObject* part = Scene::CreateObject("Part");
      part->node()->SetParent(root->node(), false);
      // Four columns across while height climbs with every part: part 5 sits at x -0.06, y 0.6.
      part->node()->SetLocalPosition({(k % 4) * 0.12f - 0.18f, 0.12f * static_cast<float>(k), 0});
      part->node()->SetLocalScale({0.25f, 0.3f, 0.25f});
      auto* r = part->AddComponent<MeshRenderer>();
      r->mesh = kinds[k % 3];
      r->SetSharedMaterial(&mats[archer ? 1 : 2 + u % 2]);
    }
  }
}

void BM_Draw200Humanoids540x960(benchmark::State& state) {
  EngineOptions o;
  o.headless = true;
  o.offscreen = true;
  o.echoLog = false;
  o.screenWidth = 540;
  o.screenHeight = 960;
  o.dataDir = BenchTempPath("volley-bench-render");
  Engine engine(o);
  auto* server = engine.GetServer<RenderServer>();
  if (!server) {
    // SkipWithError does not leave the function, so the return is needed.
    state.SkipWithError("no offscreen drawing here");
    return;
  }
  std::vector<Material> mats = {Material(Color{0.62f, 0.83f, 0.6f, 1}), Material(Color{0.36f, 0.56f, 0.85f, 1}),
                                Material(Color{0.85f, 0.38f, 0.31f, 1}), Material(Color{0.91f, 0.59f, 0.29f, 1})};
  BuildLevel(mats);
  // One frame outside the timed loop keeps first-frame work out of the result.
  engine.RunHeadlessFrame();
  for (auto _ : state) engine.RunHeadlessFrame();
  // Read after the loop, so the counters describe the last frame, not a sum.
  state.counters["draw_calls"] = server->drawCallsLastFrame();
  state.counters["instances"] = server->lastFrameStats().instances;
  state.counters["triangles"] = server->lastFrameStats().triangles;
  // Empties the scene while `mats` is alive; locals die in reverse order, so `mats` goes before
  // `engine`.
  Scene::Reset();
}
// Wall time also counts work done off the main thread.
BENCHMARK(BM_Draw200Humanoids540x960)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
