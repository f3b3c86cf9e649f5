// The fixed stress workload, headless, 600 frames of 1/60 s: a 100 x 100
// ground; 300 soldiers running on the navigation mesh from z = 40 toward
// the archers with crowd avoidance and their run animation; 100 archers
// standing, animated; 50 humanoids switched to ragdolls and dropped from
// 2 m; 20 arrows always in flight, each relaunched when it lands.
//
// Figures, each measured side by side in this run:
//  - the simulation frame, run alone, against the time spent inside the
//    libraries within those same frames (Bullet's step and queries,
//    DetourCrowd's update and queries, clip sampling; a build with
//    VOLLEY_LIBRARY_TIMERS times them where the layers call them), at the
//    game's physics settings and at one Bullet step a tick;
//  - for comparison only, stock pipelines on copies of the same objects
//    (stock Bullet stepping them, a bare DetourCrowd on copies of the
//    agents, sampling each skeleton's current clip), run in a second pass
//    between the frames of a second engine;
//  - frame cost per soldier at 50 to 800 running soldiers in squads of 50
//    (10 by 5) kept apart, so the density around a soldier stays the same;
//  - heap allocations in the steady-state frame loop (ours, Bullet's,
//    Detour's and Recast's; Bullet's kept blocks growing to a new peak
//    are shown apart), and peak resident memory of the workload.
// Lines starting "FIGURE" are the table scripts/bench prints.
// The replaced operator new and delete below use malloc and free; GCC sees
// them inlined into std code and takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <DetourAlloc.h>
#include <RecastAlloc.h>
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_engine.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/component.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/library_time.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_server.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_memory.h"
#include "platform/physics/physics_server.h"
#include "ragdoll/ragdoll_manager.h"
#include "raw_parts.h"

namespace volley {

// Every heap allocation in this binary passes here; the frame loop's are
// counted while `gCounting` is set.
// With --where, the call stacks of the counted allocations are kept (in
// fixed storage, so recording allocates nothing) and the most frequent are
// printed, to be read with addr2line.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
bool gWhere = false;
constexpr int kDepth = 14;
constexpr int kKept = 1 << 16;
struct Stack {
  void* frames[kDepth];
  int depth;
};
Stack gStacks[kKept];
int gKeptCount = 0;
thread_local bool gInside = false;

void Count() {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (!gWhere || gInside || gKeptCount >= kKept) return;
  gInside = true;
  Stack& s = gStacks[gKeptCount++];
  s.depth = backtrace(s.frames, kDepth);
  gInside = false;
}

void PrintWhere() {
  std::sort(gStacks, gStacks + gKeptCount, [](const Stack& a, const Stack& b) {
    return std::lexicographical_compare(a.frames, a.frames + a.depth, b.frames, b.frames + b.depth);
  });
  struct Site {
    int first, count;
  };
  std::vector<Site> sites;
  auto same = [](const Stack& a, const Stack& b) {
    return a.depth == b.depth && std::equal(a.frames, a.frames + a.depth, b.frames);
  };
  for (int i = 0; i < gKeptCount; i++)
    if (sites.empty() || !same(gStacks[sites.back().first], gStacks[i]))
      sites.push_back({i, 1});
    else
      sites.back().count++;
  std::sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) { return a.count > b.count; });
  for (size_t k = 0; k < std::min<size_t>(sites.size(), 12); k++) {
    std::fprintf(stderr, "where: %d of %d allocations from\n", sites[k].count, gKeptCount);
    const Stack& s = gStacks[sites[k].first];
    backtrace_symbols_fd(const_cast<void* const*>(s.frames), s.depth, 2);
  }
}
}  // namespace

}  // namespace volley

void* operator new(std::size_t n) {
  using namespace volley;
  Count();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  using namespace volley;
  Count();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace volley {

// Detour and Recast take their memory from malloc, not operator new;
// theirs is counted too. Bullet's comes from operator new, through the
// physics layer's kept blocks.
namespace {
void* CountedDetourAlloc(size_t n, dtAllocHint) {
  Count();
  return std::malloc(n);
}
void* CountedRecastAlloc(size_t n, rcAllocHint) {
  Count();
  return std::malloc(n);
}
void CountAllocationsOfLibraries() {
  dtAllocSetCustom(CountedDetourAlloc, std::free);
  rcAllocSetCustom(CountedRecastAlloc, std::free);
}
}  // namespace

// A stand-in arrow: a kinematic trigger body flying on an arc from an
// archer's hand to a point among the soldiers, relaunched when it lands.
class StressArrow : public Component {
  VOLLEY_COMPONENT(StressArrow)

 public:
  void BeforeFirstFrame() override { Relaunch(); }
  void EveryFrame() override {
    t_ += Time::deltaTime() / flight_;
    if (t_ >= 1) {
      landings++;
      Relaunch();
      return;
    }
    Vector3 p = Vector3::Lerp(from_, to_, t_) + Vector3::Up() * (4 * kApex * t_ * (1 - t_));
    Vector3 ahead = Vector3::Lerp(from_, to_, t_ + 0.01f) + Vector3::Up() * (4 * kApex * (t_ + 0.01f) * (0.99f - t_));
    node()->SetPosition(p);
    node()->LookAt(ahead, Vector3::Up());
  }
  static inline int landings = 0;

 private:
  static constexpr float kApex = 6, kSpeed = 30;
  void Relaunch() {
    from_ = Vector3(Random::Range(-12.0f, 12.0f), 1.5f, Random::Range(-5.0f, 0.0f));
    to_ = Vector3(Random::Range(-15.0f, 15.0f), 0, Random::Range(10.0f, 45.0f));
    flight_ = Vector3::Distance(from_, to_) / kSpeed;
    t_ = 0;
    node()->SetPosition(from_);
  }
  Vector3 from_, to_;
  float flight_ = 1, t_ = 0;
};
VOLLEY_REGISTER(StressArrow) {}

namespace {

constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60;

struct Counts {
  int soldiers = 300, archers = 100, ragdolls = 50, arrows = 20;
  // Soldiers in squads of 50 (10 by 5) 5 m apart, each running straight on
  // in its own lane, instead of one block running at the archers.
  bool squads = false;
};
constexpr int kSquad = 50, kSquadColumns = 4;

// One engine with the workload built in it.
struct Stress {
  std::unique_ptr<Engine> engine;
  std::vector<AnimationController*> animated;
  std::vector<NavMeshAgent*> agents;

  explicit Stress(Counts n) {
    EngineOptions o = BenchOptions("volley-bench-stress");
    o.seed = 15;
    engine = std::make_unique<Engine>(o);
    Random::Seed(15);

    SceneObject* ground = Scene::CreateObject("Ground");
    ground->node()->SetPosition({0, -0.5f, 20});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    NavMeshSurface* surface = Scene::CreateObject("NavMesh")->AddComponent<NavMeshSurface>();
    if (!surface->BuildNavMesh()) std::fprintf(stderr, "stress: no navigation mesh\n");

    SceneObject* soldier = Content::LoadTemplate("bench/stress_soldier.json");
    SceneObject* archer = Content::LoadTemplate("bench/stress_archer.json");
    SceneObject* ragdoll = Content::LoadTemplate("bench/stress_ragdoll.json");
    SceneObject* arrow = Content::LoadTemplate("bench/stress_arrow.json");
    static const int run = AnimationController::StringToHash("Run");
    for (int i = 0; i < n.soldiers; i++) {
      float x = static_cast<float>(i % 20) * 1.5f - 14.25f, z = 40 + static_cast<float>(i / 20) * 1.5f;
      float toZ = 2;
      if (n.squads) {
        // Squads 20 m apart across (15 m wide), 12.5 m apart along (7.5 m deep).
        int squad = i / kSquad, k = i % kSquad;
        float cx = static_cast<float>(squad % kSquadColumns) * 20 - 30,
              cz = 62 - static_cast<float>(squad / kSquadColumns) * 12.5f;
        x = cx + static_cast<float>(k % 10) * 1.5f - 6.75f;
        z = cz + static_cast<float>(k / 10) * 1.5f;
        toZ = z - 60;
      }
      SceneObject* u = Scene::Instantiate(soldier, {x, 0, z}, Quaternion::Euler(0, 180, 0));
      auto* a = u->GetComponent<NavMeshAgent>();
      a->SetDestination({x, 0, toZ});
      agents.push_back(a);
      auto* c = u->GetComponent<AnimationController>();
      c->SetBool(run, true);
      animated.push_back(c);
    }
    for (int i = 0; i < n.archers; i++) {
      float x = static_cast<float>(i % 20) * 1.2f - 11.4f, z = -static_cast<float>(i / 20) * 1.2f;
      SceneObject* u = Scene::Instantiate(archer, {x, 0, z}, Quaternion::Identity());
      animated.push_back(u->GetComponent<AnimationController>());
    }
    for (int i = 0; i < n.ragdolls; i++) {
      Vector3 at(static_cast<float>(i % 10) * 2.5f - 11.25f, 2, 18 + static_cast<float>(i / 10) * 2.5f);
      SceneObject* u = Scene::Instantiate(ragdoll, at, Quaternion::Euler(0, 37.0f * static_cast<float>(i), 0));
      if (auto* body = u->GetComponent<Collider>()) body->SetEnabled(false);
      u->GetComponent<RagdollManager>()->RagdollIn(Vector3(0, 0, 0.5f));
    }
    for (int i = 0; i < n.arrows; i++)
      Scene::Instantiate(arrow, {0, 1.5f, 0}, Quaternion::Identity())->AddComponent<StressArrow>();
  }
  ~Stress() {
    engine.reset();
    Content::ClearTemplates();
  }
  // Physics steps the next frame of kDt will take.
  int StepsNextFrame() const {
    double acc = engine->physicsAccumulator() + kDt;
    int steps = 0;
    while (acc >= Time::kFixedStep - 1e-9) {
      acc -= Time::kFixedStep;
      steps++;
    }
    return steps;
  }
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Figure(const char* name, const char* goal, double value, const char* unit, bool ok) {
  std::printf("FIGURE\t%s\t%s\t%.3f%s\t%s\n", name, goal, value, unit, ok ? "met" : "MISSED");
}

// The whole workload alone at the given physics settings: the engine's
// frames, nothing run between them, against the library time inside them.
struct Alone {
  double frame = 0, library = 0, physics = 0, navigation = 0, sampling = 0;  // seconds per frame
};
Alone RunWorkloadAlone(int substeps, int iterations, bool count) {
  Stress s{Counts{}};
  PhysicsServer::Get()->SetStepSettings(substeps, iterations);
  // Bullet's kept blocks still grow while more pairs meet than ever before
  // (ragdolls landing, soldiers reaching the archers); that growth is
  // counted apart from the frame's other allocations.
  long long allocations = 0, bulletGrowth = 0;
  const int warm = 60;
  Alone out;
  double lib[3] = {0, 0, 0};
  for (int f = 0; f < kFrames; f++) {
    bool steady = f >= warm;
    gAllocations = 0;
    gCounting = steady && count;
    const auto heap = static_cast<long long>(physics_memory::blocksFromHeap());
    const double l0[3] = {LibraryTime::Seconds(Library::Physics), LibraryTime::Seconds(Library::Navigation),
                          LibraryTime::Seconds(Library::Sampling)};
    auto t0 = Clock::now();
    s.engine->RunHeadlessFrame();
    auto t1 = Clock::now();
    gCounting = false;
    if (!steady) continue;
    const long long grown = static_cast<long long>(physics_memory::blocksFromHeap()) - heap;
    allocations += gAllocations - grown;
    bulletGrowth += grown;
    out.frame += Seconds(t0, t1);
    lib[0] += LibraryTime::Seconds(Library::Physics) - l0[0];
    lib[1] += LibraryTime::Seconds(Library::Navigation) - l0[1];
    lib[2] += LibraryTime::Seconds(Library::Sampling) - l0[2];
  }
  const double n = kFrames - warm;
  out.frame /= n;
  out.physics = lib[0] / n;
  out.navigation = lib[1] / n;
  out.sampling = lib[2] / n;
  out.library = out.physics + out.navigation + out.sampling;
  std::printf(
      "stress alone, %d substeps, %d iterations: frame %.3f ms; inside it Bullet %.3f + DetourCrowd %.3f + clip "
      "sampling %.3f = %.3f ms; %d arrow landings\n",
      substeps, iterations, 1e3 * out.frame, 1e3 * out.physics, 1e3 * out.navigation, 1e3 * out.sampling,
      1e3 * out.library, StressArrow::landings);
  StressArrow::landings = 0;
  if (count) {
    Figure("steady-state allocations per frame", "0", static_cast<double>(allocations) / n, "", allocations == 0);
    Figure("Bullet blocks added per frame (growth to its peak)", "-", static_cast<double>(bulletGrowth) / n, "", true);
  }
  return out;
}

// The whole workload again, frame by frame: the engine's frame, then each
// stock pipeline on copies of the same content in its state of that frame.
// Only for comparison: the copies evict the engine's data between frames,
// and stock Bullet does broadphase work the layer does not (all bone
// volumes in one tree, moved every step).
void RunWorkloadAgainstRaw(double aloneFrame) {
  Stress s{Counts{}};
  s.engine->RunHeadlessFrame();   // agents join the crowd, first moments run
  PhysicsServer::Get()->Flush();  // the first frame took no physics step
  raw::Bullet bullet(*PhysicsServer::Get());
  raw::Crowd crowd(*NavigationServer::Get());
  raw::Sampler sampler(s.animated);
  double frame = 0, physics = 0, navigation = 0, animation = 0;
  const int warm = 60;
  for (int f = 1; f < kFrames; f++) {
    int steps = s.StepsNextFrame();
    auto t0 = Clock::now();
    s.engine->RunHeadlessFrame();
    auto t1 = Clock::now();
    for (int k = 0; k < steps; k++) bullet.Step(Time::kFixedStep);
    auto t2 = Clock::now();
    crowd.Update(kDt);
    auto t3 = Clock::now();
    sampler.Sample(kDt);
    auto t4 = Clock::now();
    if (f < warm) continue;
    frame += Seconds(t0, t1);
    physics += Seconds(t1, t2);
    navigation += Seconds(t2, t3);
    animation += Seconds(t3, t4);
  }
  const double n = kFrames - warm;
  const double raw = physics + navigation + animation;
  int moving = 0;
  for (NavMeshAgent* a : s.agents) moving += a->velocity().SqrMagnitude() > 0.01f;
  std::printf(
      "stress: %d collision objects, %d crowd agents (%d moving at the end), %zu animated units, %d arrow landings\n"
      "stress, stock pipelines between the frames: frame %.3f ms (alone %.3f ms); stock Bullet %.3f + bare "
      "DetourCrowd %.3f + bare sampling %.3f = %.3f ms\n",
      bullet.objectCount(), crowd.agents, moving, sampler.units.size(), StressArrow::landings, 1e3 * frame / n,
      1e3 * aloneFrame, 1e3 * physics / n, 1e3 * navigation / n, 1e3 * animation / n, 1e3 * raw / n);
  StressArrow::landings = 0;
  Figure("stress frame alone / stock pipelines on the same objects", "-", aloneFrame / (raw / n), "", true);
}

void RunStress() {
  if (!LibraryTime::compiledIn())
    std::printf("stress: library calls are not timed in this build (configure with -DVOLLEY_LIBRARY_TIMERS=ON)\n");
  Alone game = RunWorkloadAlone(PhysicsServer::kSubsteps, PhysicsServer::kSolverIterations, true);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  Figure("stress peak resident memory", "-", static_cast<double>(ru.ru_maxrss) / 1024.0, " MiB", true);
  Alone one = RunWorkloadAlone(1, 10, false);
  const double ratio = game.library > 0 ? game.frame / game.library : 0;
  Figure("stress frame / library time in it", "<= 1.15", ratio, "", ratio > 0 && ratio <= 1.15);
  Figure("stress frame, 2 substeps, 20 iterations (ms)", "-", 1e3 * game.frame, " ms", true);
  Figure("stress frame, 1 Bullet step a tick, 10 iterations (ms)", "-", 1e3 * one.frame, " ms", true);
  RunWorkloadAgainstRaw(game.frame);
}

// Frame cost per running soldier, soldiers only on the same ground, in
// squads; the library time inside the same frames too.
struct PerSoldier {
  double frame = 1e9, library = 1e9;
};
PerSoldier PerEnemyMs(int soldiers) {
  Counts c{soldiers, 0, 0, 0};
  c.squads = true;
  Stress s{c};
  for (int f = 0; f < 30; f++) s.engine->RunHeadlessFrame();
  const int frames = 240;
  const double l0 = LibraryTime::TotalSeconds();
  auto t0 = Clock::now();
  for (int f = 0; f < frames; f++) s.engine->RunHeadlessFrame();
  auto t1 = Clock::now();
  const double l1 = LibraryTime::TotalSeconds();
  return {1e3 * Seconds(t0, t1) / frames / soldiers, 1e3 * (l1 - l0) / frames / soldiers};
}

// The raw parts alone on the same soldiers, per soldier: how much of the
// growth with crowd size is the libraries' own.
struct RawPer {
  double bullet = 1e9, crowd = 1e9;
};
RawPer RawPerEnemyMs(int soldiers) {
  Counts n{soldiers, 0, 0, 0};
  n.squads = true;
  Stress s{n};
  for (int f = 0; f < 30; f++) s.engine->RunHeadlessFrame();
  PhysicsServer::Get()->Flush();
  raw::Bullet bullet(*PhysicsServer::Get());
  raw::Crowd crowd(*NavigationServer::Get());
  const int frames = 240;
  double b = 0, c = 0;
  for (int f = 0; f < frames; f++) {
    int steps = s.StepsNextFrame();
    s.engine->RunHeadlessFrame();
    auto t0 = Clock::now();
    for (int k = 0; k < steps; k++) bullet.Step(Time::kFixedStep);
    auto t1 = Clock::now();
    crowd.Update(kDt);
    auto t2 = Clock::now();
    b += Seconds(t0, t1);
    c += Seconds(t1, t2);
  }
  return {1e3 * b / frames / soldiers, 1e3 * c / frames / soldiers};
}

void RunScaling() {
  const int sizes[] = {50, 100, 200, 400, 800};
  constexpr int kSizes = 5;
  PerSoldier per[kSizes];
  for (int k = 0; k < kSizes; k++) {
    // Best of three: the machine is shared.
    for (int r = 0; r < 3; r++) {
      PerSoldier one = PerEnemyMs(sizes[k]);
      if (one.frame < per[k].frame) per[k] = one;
    }
    std::printf("scaling: %d soldiers in squads, %.4f ms per soldier per frame, %.4f ms of it in libraries\n", sizes[k],
                per[k].frame, per[k].library);
  }
  char name[80];
  for (int k = 0; k < kSizes; k++) {
    std::snprintf(name, sizeof name, "frame per soldier at %d, squads of 50 (us)", sizes[k]);
    Figure(name, "-", 1e3 * per[k].frame, " us", true);
  }
  Figure("per soldier at 400 / at 50, squads of 50", "<= 1.3", per[3].frame / per[0].frame, "",
         per[3].frame / per[0].frame <= 1.3);
  if (per[0].library > 0)
    Figure("library time per soldier at 400 / at 50", "-", per[3].library / per[0].library, "", true);
  RawPer raw[2];
  for (int k = 0; k < 2; k++)
    for (int r = 0; r < 3; r++) {
      RawPer one = RawPerEnemyMs(k == 0 ? 50 : 400);
      raw[k].bullet = std::fmin(raw[k].bullet, one.bullet);
      raw[k].crowd = std::fmin(raw[k].crowd, one.crowd);
    }
  std::printf("scaling: stock Bullet %.2f / %.2f us, bare DetourCrowd %.2f / %.2f us per soldier at 50 / 400\n",
              1e3 * raw[0].bullet, 1e3 * raw[1].bullet, 1e3 * raw[0].crowd, 1e3 * raw[1].crowd);
  Figure("stock Bullet per soldier at 400 / at 50", "-", raw[1].bullet / raw[0].bullet, "", true);
  Figure("bare DetourCrowd per soldier at 400 / at 50", "-", raw[1].crowd / raw[0].crowd, "", true);
}

void BM_StressFrame(benchmark::State& state) {
  Stress s{Counts{}};
  for (int f = 0; f < 60; f++) s.engine->RunHeadlessFrame();
  for (auto _ : state) s.engine->RunHeadlessFrame();
}
BENCHMARK(BM_StressFrame)->Iterations(540)->Unit(benchmark::kMillisecond);

void BM_SoldiersFrame(benchmark::State& state) {
  Counts c{static_cast<int>(state.range(0)), 0, 0, 0};
  c.squads = true;
  Stress s{c};
  for (int f = 0; f < 30; f++) s.engine->RunHeadlessFrame();
  for (auto _ : state) s.engine->RunHeadlessFrame();
  state.counters["soldiers"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SoldiersFrame)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace volley

int main(int argc, char** argv) {
  using namespace volley;
  CountAllocationsOfLibraries();
  bool figuresOnly = false;
  for (int i = 1; i < argc; i++) {
    if (std::string(argv[i]) == "--figures") figuresOnly = true;
    if (std::string(argv[i]) == "--where") gWhere = true;
    // The workload alone, for profiling it.
    if (std::string(argv[i]) == "--alone") {
      RunWorkloadAlone(PhysicsServer::kSubsteps, PhysicsServer::kSolverIterations, false);
      return 0;
    }
    // One scaling size alone, for profiling it.
    if (std::string(argv[i]) == "--soldiers" && i + 1 < argc) {
      int n = std::atoi(argv[i + 1]);
      std::printf("scaling: %d soldiers in squads, %.4f ms per soldier per frame\n", n, PerEnemyMs(n).frame);
      return 0;
    }
  }
  if (gWhere) {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder before anything is counted
    RunWorkloadAlone(PhysicsServer::kSubsteps, PhysicsServer::kSolverIterations, true);
    PrintWhere();
    return 0;
  }
  RunStress();
  if (!figuresOnly) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  RunScaling();
  return 0;
}
