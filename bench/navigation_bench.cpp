// Navigation costs: rebuilding the field's mesh, and a crowd update through
// the agent layer against DetourCrowd driven directly on the same mesh,
// once with bare agents and once with each agent on a soldier's whole
// hierarchy (the layer then moves a unit, not a lone node).
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "bench_engine.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_server.h"
#include "platform/physics/collider.h"

namespace volley {

namespace {

std::unique_ptr<Engine> MakeEngine() { return std::make_unique<Engine>(BenchOptions("volley-bench-navigation")); }

void BoxAt(const char* name, Vector3 at, Vector3 size, float yaw = 0) {
  SceneObject* o = Scene::CreateObject(name);
  o->node()->SetPosition(at);
  o->node()->SetEulerAngles(Vector3(0, yaw, 0));
  o->AddComponent<BoxCollider>()->SetSize(size);
}

// The game's ground with a castle and a bomb on it.
NavMeshSurface* StandardField(float width, float length) {
  BoxAt("Ground", Vector3(0, -0.5f, length / 2 - 20), Vector3(width, 1, length));
  BoxAt("Castle", Vector3(0, 4, -8), Vector3(10, 8, 5), 10);
  BoxAt("Bomb", Vector3(3, 0.5f, 18), Vector3(1, 1, 1), 30);
  return Scene::CreateObject("NavMesh")->AddComponent<NavMeshSurface>();
}

// A field built by Recast every time: neither the data folder nor the last
// build may hand its tiles back.
void BM_RebuildStandardField(benchmark::State& state) {
  auto engine = MakeEngine();
  NavMeshData::SetCacheFolder("");
  NavMeshSurface* surface = StandardField(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
  for (auto _ : state) {
    NavMeshData::ForgetLastBuild();
    bool built = surface->BuildNavMesh();
    if (built && NavigationServer::Get()->mesh()->source() != NavMeshData::Source::Recast)
      state.SkipWithError("tiles not from Recast");
    benchmark::DoNotOptimize(built);
    if (!built) state.SkipWithError("no mesh");
  }
  state.counters["polygons"] = NavigationServer::Get()->mesh()->polygonCount();
}
BENCHMARK(BM_RebuildStandardField)->Args({40, 80})->Args({100, 100})->Unit(benchmark::kMillisecond);

// A level load's mesh by where its tiles come from: Recast (a new field),
// the data folder (the game started again) or the last build (a retry).
void BM_StandardFieldTilesFrom(benchmark::State& state, NavMeshData::Source from) {
  auto engine = MakeEngine();
  NavMeshSurface* surface = StandardField(40, 80);
  if (from == NavMeshData::Source::Recast) NavMeshData::SetCacheFolder("");
  // The previous case's last build would be reused and no file written, so
  // a fresh data folder would have none to read.
  NavMeshData::ForgetLastBuild();
  surface->BuildNavMesh();  // leaves the file and the last build behind
  for (auto _ : state) {
    if (from != NavMeshData::Source::LastBuild) NavMeshData::ForgetLastBuild();
    bool built = surface->BuildNavMesh();
    if (!built || NavigationServer::Get()->mesh()->source() != from) state.SkipWithError("tiles from elsewhere");
  }
}
BENCHMARK_CAPTURE(BM_StandardFieldTilesFrom, recast, NavMeshData::Source::Recast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StandardFieldTilesFrom, data_folder, NavMeshData::Source::CacheFolder)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StandardFieldTilesFrom, last_build, NavMeshData::Source::LastBuild)->Unit(benchmark::kMillisecond);

constexpr int kAgents = 300;

// Where agent i starts and where it heads: two armies crossing the field.
void Route(int i, Vector3& from, Vector3& to) {
  int side = i % 2, k = i / 2, col = k % 25, row = k / 25;
  float x = -36 + col * 3.0f, z = side ? 70 - row * 2.0f : -10 + row * 2.0f;
  from = Vector3(x, 0, z);
  to = Vector3(-x, 0, side ? -10.0f : 70.0f);
}

dtCrowdAgentParams RawParams() {
  dtCrowdAgentParams p{};
  p.radius = 0.4f;
  p.height = 1.8f;
  p.maxAcceleration = 8;
  p.maxSpeed = 3.5f;
  p.collisionQueryRange = p.radius * 8;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  return p;
}

// Each iteration steps both crowds by one 60 Hz frame, alternating, and
// times them separately. `units`: each agent is a soldier (the bench
// soldier: the humanoid's 40-odd nodes, bone volumes and bodies, its agent
// with the same settings as the raw side's), standing still apart from
// what the agent moves; otherwise a bare object with an agent.
void BM_CrowdUpdate300LayerVsRaw(benchmark::State& state, bool units) {
  auto engine = MakeEngine();
  NavMeshSurface* surface = StandardField(100, 100);
  if (!surface->BuildNavMesh()) {
    state.SkipWithError("no mesh");
    return;
  }
  NavigationServer* server = NavigationServer::Get();
  const NavMeshData* mesh = server->mesh();
  std::vector<NavMeshAgent*> agents;
  SceneObject* soldier = units ? Content::LoadTemplate("bench/stress_soldier.json") : nullptr;
  for (int i = 0; i < kAgents; i++) {
    Vector3 from, to;
    Route(i, from, to);
    NavMeshAgent* a = nullptr;
    if (units) {
      a = Scene::Instantiate(soldier, from, Quaternion::Identity())->GetComponent<NavMeshAgent>();
    } else {
      SceneObject* o = Scene::CreateObject("Agent");
      o->node()->SetPosition(from);
      a = o->AddComponent<NavMeshAgent>();
      a->acceleration = 8;
    }
    a->SetDestination(to);
    agents.push_back(a);
  }
  std::function<int(const Node*)> count = [&](const Node* n) {
    int k = 1;
    for (const Node* c : n->children()) k += count(c);
    return k;
  };
  int nodes = 0;
  for (NavMeshAgent* a : agents) nodes += count(a->node());

  dtCrowd* raw = dtAllocCrowd();
  raw->init(512, 1.0f, static_cast<dtNavMesh*>(mesh->nativeMesh()));
  dtObstacleAvoidanceParams avoid = *raw->getObstacleAvoidanceParams(0);
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  raw->setObstacleAvoidanceParams(0, &avoid);
  dtCrowdAgentParams params = RawParams();
  for (int i = 0; i < kAgents; i++) {
    Vector3 from, to, onFrom, onTo;
    Route(i, from, to);
    mesh->NearestPoint(from, onFrom);
    mesh->NearestPoint(to, onTo);
    int idx = raw->addAgent(&onFrom.x, &params);
    dtPolyRef ref;
    float ext[3] = {0.1f, 0.2f, 0.1f}, hit[3];
    raw->getNavMeshQuery()->findNearestPoly(&onTo.x, ext, raw->getFilter(0), &ref, hit);
    raw->requestMoveTarget(idx, ref, hit);
  }

  const float dt = 1.0f / 60;
  double layerSeconds = 0, rawSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    server->Navigate(dt);
    auto t1 = Clock::now();
    raw->update(dt, nullptr);
    auto t2 = Clock::now();
    layerSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["layer_ms"] = layerSeconds / n * 1e3;
  state.counters["raw_ms"] = rawSeconds / n * 1e3;
  state.counters["layer_over_raw"] = layerSeconds / rawSeconds;
  int moving = 0;
  for (NavMeshAgent* a : agents) moving += a->velocity().SqrMagnitude() > 0.01f;
  state.counters["moving"] = moving;
  state.counters["nodes_per_agent"] = static_cast<double>(nodes) / kAgents;
  dtFreeCrowd(raw);
  if (units) Content::ClearTemplates();
}
// 600 frames: ten seconds of play, the armies meet in the middle.
BENCHMARK_CAPTURE(BM_CrowdUpdate300LayerVsRaw, bare_agents, false)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrowdUpdate300LayerVsRaw, soldiers, true)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
