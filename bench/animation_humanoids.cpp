// 300 humanoids animated per frame: the controller layer (state machine,
// sampling with cross-fades, node writes) against raw clip sampling of the
// same skeletons. Goal: the layer at most 1 ms per frame. The layer runs
// with the engine's workers at 1, 2 and 4 threads (the argument); raw
// sampling on one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/animation/animation_controller.h"
#include "platform/animation/animation_server.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/scene.h"

namespace volley {

namespace {

constexpr int kUnits = 300;

struct BoneSpec {
  const char* name;
  int parent;
  Vector3 position;
};

// The shipped humanoid's bones and offsets.
const BoneSpec kBones[] = {
    {"Hips", -1, {0, 0.95f, 0}},
    {"Spine", 0, {0, 0.12f, 0}},
    {"Chest", 1, {0, 0.25f, 0}},
    {"Head", 2, {0, 0.2f, 0}},
    {"LeftUpperArm", 2, {-0.24f, 0.12f, 0}},
    {"LeftLowerArm", 4, {0, -0.28f, 0}},
    {"LeftHand", 5, {0, -0.25f, 0}},
    {"RightUpperArm", 2, {0.24f, 0.12f, 0}},
    {"RightLowerArm", 7, {0, -0.28f, 0}},
    {"RightHand", 8, {0, -0.25f, 0}},
    {"LeftUpperLeg", 0, {-0.1f, -0.05f, 0}},
    {"LeftLowerLeg", 10, {0, -0.42f, 0}},
    {"LeftFoot", 11, {0, -0.4f, 0.04f}},
    {"RightUpperLeg", 0, {0.1f, -0.05f, 0}},
    {"RightLowerLeg", 13, {0, -0.42f, 0}},
    {"RightFoot", 14, {0, -0.4f, 0.04f}},
};

SceneObject* MakeHumanoid(int i) {
  SceneObject* root = Scene::CreateObject("Unit" + std::to_string(i));
  root->node()->SetPosition({static_cast<float>(i % 20), 0, static_cast<float>(i / 20)});
  std::vector<SceneObject*> made;
  for (const BoneSpec& b : kBones) {
    SceneObject* parent = b.parent < 0 ? root : made[static_cast<size_t>(b.parent)];
    SceneObject* o = Scene::live().NewObject(b.name, parent);
    o->node()->SetLocalPosition(b.position);
    made.push_back(o);
  }
  return root;
}

struct World300 {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<ControllerAsset> asset;
  std::vector<AnimationController*> units;
  AnimationServer* server = nullptr;
  int frame = 0;

  explicit World300(int threads = 1) {
    EngineOptions o;
    o.threads = threads;
    o.contentDir = VOLLEY_CONTENT_DIR_FOR_BENCH;
    o.echoLog = false;
    engine = std::make_unique<Engine>(o);
    asset = ControllerAsset::Load(Files::InContent("animation/controllers/soldier.json"),
                                  "animation/controllers/soldier.json", ControllerLoadOptions{false});
    for (int i = 0; i < kUnits; i++) {
      auto* c = MakeHumanoid(i)->AddComponent<AnimationController>();
      c->SetController(asset.get());
      c->Play(i % 2 ? "Run" : "Idle", 0, static_cast<float>(i) / kUnits);
      units.push_back(c);
    }
    server = engine->GetServer<AnimationServer>();
  }
  ~World300() {
    units.clear();
    engine.reset();
  }

  // Units start and stop running in turn, so about a third of them are
  // cross-fading at any time (fades of 0.15 s out of every 0.5 s).
  void Steer() {
    static const int run = AnimationController::StringToHash("Run");
    frame++;
    for (int i = 0; i < kUnits; i++)
      if ((frame + i) % 30 == 0)
        units[static_cast<size_t>(i)]->SetBool(run, !units[static_cast<size_t>(i)]->GetBool(run));
  }
};

void BM_ControllerLayer(benchmark::State& state) {
  World300 w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.Steer();
    w.server->Animate(1.0f / 60);
  }
  int fading = 0;
  for (auto* c : w.units) fading += c->IsInTransition(0);
  state.counters["units"] = kUnits;
  state.counters["fading_at_end"] = fading;
}
BENCHMARK(BM_ControllerLayer)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The same, and then every unit's bones are read in world space, as drawing does.
void BM_ControllerLayerAndWorldPose(benchmark::State& state) {
  World300 w(static_cast<int>(state.range(0)));
  float sink = 0;
  for (auto _ : state) {
    w.Steer();
    w.server->Animate(1.0f / 60);
    for (auto* c : w.units)
      for (auto& s : c->slots()) sink += s.node->localToWorldMatrix().m[12];
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ControllerLayerAndWorldPose)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Raw sampling: the run clip's curves bound to the nodes by hand, no layer.
void BM_RawClipSampling(benchmark::State& state) {
  World300 w;
  const AnimationClip* run = w.asset->states[static_cast<size_t>(w.asset->FindState("Run"))].clip;
  struct Bound {
    Node* node;
    const BoneCurve* curve;
    int rc = 0, pc = 0;
  };
  std::vector<std::vector<Bound>> bound(kUnits);
  // Bound once by name, as the layer does.
  for (int i = 0; i < kUnits; i++) {
    std::vector<SceneObject*> all;
    w.units[static_cast<size_t>(i)]->object()->CollectHierarchy(all);
    for (auto& c : run->curves)
      for (SceneObject* o : all)
        if (o->name == c.bone) bound[static_cast<size_t>(i)].push_back({o->node(), &c});
  }
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60;
    for (int i = 0; i < kUnits; i++) {
      float ct = std::fmod(t + static_cast<float>(i) / kUnits * run->length, run->length);
      for (auto& b : bound[static_cast<size_t>(i)]) {
        Quaternion q = AnimationClip::SampleRotation(*b.curve, ct, b.rc);
        if (b.curve->positionTimes.empty())
          b.node->SetLocalRotation(q);
        else
          b.node->SetLocalPositionAndRotation(AnimationClip::SamplePosition(*b.curve, ct, b.pc), q);
      }
    }
  }
}
BENCHMARK(BM_RawClipSampling)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
