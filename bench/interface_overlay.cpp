// The interface's per-frame cost: building the overlay batch, the pointer
// raycast, and a whole offscreen frame of a busy HUD at 540 x 960.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_engine.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/scene.h"
#include "platform/interface/interface.h"
#include "platform/interface/overlay.h"
#include "platform/render/render_server.h"

namespace volley {

namespace {

// A HUD of `buttons` labelled buttons, a progress bar and eight floating
// texts, beside `others` plain scene objects the interface walks past.
std::string HudScene(int buttons, int others) {
  // Pieced together as JSON text. Each prop ends in its own comma, which is valid even for the
  // last one because the Canvas object follows it; with `others` at 0 the array simply starts at
  // the Canvas.
  std::string s = R"({"objects": [)";
  for (int i = 0; i < others; i++) s += R"({"name": "Prop)" + std::to_string(i) + R"("},)";
  s += R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "InterfaceRect", "anchorMin": [0, 1], "anchorMax": [1, 1],
      "sizeDelta": [-100, 40], "anchoredPosition": [0, -80]}, {"type": "Image", "fillAmount": 0.4}]},
    {"name": "Level", "components": [{"type": "InterfaceRect", "anchoredPosition": [0, 800], "sizeDelta": [600, 120]},
      {"type": "Text", "text": "LEVEL 12", "fontSize": 90, "outlineWidth": 5}]})";
  for (int i = 0; i < buttons; i++) {
    // Ten rows 150 apart, from -700 up to 650, so buttons 120 high leave gaps of 30. Past ten the
    // rows repeat: button 13 lands on row 3 at y = -250, exactly over button 3, and 40 buttons
    // make four layers.
    float y = -700 + static_cast<float>(i % 10) * 150;
    s += R"(, {"name": "B)" + std::to_string(i) +
         R"(", "components": [{"type": "InterfaceRect", "anchoredPosition": [0, )" + std::to_string(y) +
         R"(], "sizeDelta": [500, 120]}, {"type": "Image", "shape": "RoundedRect"},
         {"type": "Button"}], "children": [{"name": "L", "components": [{"type": "InterfaceRect",
         "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Text", "text": "RETRY )" +
         std::to_string(i) + R"(", "fontSize": 60, "outlineWidth": 4}]}]})";
  }
  for (int i = 0; i < 8; i++)
    s += R"(, {"name": "Plus)" + std::to_string(i) + R"(", "components": [{"type": "InterfaceRect"},
         {"type": "Text", "text": "+1", "fontSize": 70, "raycastTarget": false}]})";
  // Closes, in order, the Canvas's children, the Canvas, the objects array and the root.
  return s + "]}]}";
}

struct Session {
  explicit Session(bool draw, int buttons, int others) {
    EngineOptions o;
    // The process id keeps two runs at the same time out of each other's folder.
    dir = BenchTempPath("volley-bench-interface-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    o.dataDir = dir;
    o.contentDir = VOLLEY_CONTENT_DIR_FOR_BENCH;
    o.echoLog = false;
    o.offscreen = draw;
    o.screenWidth = 540;
    o.screenHeight = 960;
    engine = std::make_unique<Engine>(o);
    doc = ParseJson(HudScene(buttons, others), "bench.json");
    auto made = BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    std::vector<SceneObject*> all;
    // Children are gathered along with their roots, so one Awaken call covers the whole tree.
    for (SceneObject* m : made) m->CollectHierarchy(all);
    Scene::Awaken(all, true);
    // Run here so these first two frames stay out of the timed loops.
    engine->RunFrames(2);
  }
  ~Session() {
    // Members are destroyed only after this body ends, so without the explicit reset the engine
    // would still be alive while its data folder is deleted.
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<Engine> engine;
  JsonDoc doc;
};

void BM_BuildOverlay(benchmark::State& state) {
  Session s(false, static_cast<int>(state.range(0)), 5000);
  size_t vertices = 0;
  for (auto _ : state) {
    OverlayFrame f = BuildOverlay();
    // Overwritten each pass; the counter reports the last batch's size, not a sum.
    vertices = f.vertices.size();
    benchmark::DoNotOptimize(f);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildOverlay)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_Raycast(benchmark::State& state) {
  Session s(false, static_cast<int>(state.range(0)), 5000);
  // x = 270 is the middle of the 540-wide screen.
  for (auto _ : state) benchmark::DoNotOptimize(Interface::RaycastAll({270, 400}));
}
BENCHMARK(BM_Raycast)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_OffscreenHudFrame(benchmark::State& state) {
  Session s(true, 10, 0);
  // Checked before the loop, so a machine without a render server reports a skip instead of timing
  // frames that draw nothing.
  if (!s.engine->GetServer<RenderServer>()) {
    state.SkipWithError("no offscreen drawing here");
    return;
  }
  for (auto _ : state) s.engine->RunFrames(1);
  // Read after the loop, so it is the count of the last frame alone.
  state.counters["overlayDrawCalls"] = s.engine->GetServer<InterfaceServer>()->lastDrawCalls();
}
BENCHMARK(BM_OffscreenHudFrame)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
