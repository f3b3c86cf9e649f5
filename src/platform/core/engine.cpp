#include "platform/core/engine.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/workers.h"

#include <algorithm>
#include <stdexcept>

namespace volley {

namespace {
Engine* gEngine = nullptr;
struct FactoryEntry {
  const char* name;
  int priority;
  ServerFactory factory;
};
std::vector<FactoryEntry>& Factories() {
  static std::vector<FactoryEntry> f;
  return f;
}
}  // namespace

bool RegisterServerFactory(const char* name, int priority, ServerFactory factory) {
  Factories().push_back({name, priority, factory});
  return true;
}

Engine* Engine::Get() { return gEngine; }

Engine::Engine(const EngineOptions& options) : options_(options) {
  // The scene, time, store and trace are the process's own: a second engine
  // would share them, and empty them for the first when it went.
  if (gEngine) throw std::logic_error("an engine is already running in this process; end it before starting another");
  // First: a bad VOLLEY_THREADS throws before anything is opened.
  options_.threads = options.threads > 0 ? options.threads : Workers::ThreadsFromEnvironment();
  workers_ = std::make_unique<Workers>(options_.threads);
  gEngine = this;
  Time::Reset();
  Input::Reset();
  Random::Seed(options.seed);
  Log::SetEcho(options.echoLog);
  Screen::SetSize(options.screenWidth, options.screenHeight);
  if (!options.contentDir.empty()) Files::SetContentPath(options.contentDir);
  if (!options.dataDir.empty()) Files::SetPersistentDataPath(options.dataDir);
  if (!options.traceFile.empty() && !Trace::open()) {
    std::string why;
    if (!Trace::Open(options.traceFile, &why))
      Log::Warning("trace " + options.traceFile + ": cannot be opened: " + why);
    ownsTrace_ = true;
  }
  Store::Open(Files::PersistentDataPath());
  auto list = Factories();
  std::stable_sort(list.begin(), list.end(), [](const FactoryEntry& a, const FactoryEntry& b) {
    return a.priority != b.priority ? a.priority < b.priority : std::string(a.name) < b.name;
  });
  try {
    for (auto& f : list)
      if (auto server = f.factory(options_)) servers_.push_back(std::move(server));
  } catch (...) {
    // A server that cannot start (bad content, no output file) leaves no
    // half-made engine behind for Engine::Get.
    servers_.clear();
    Store::Close();
    if (ownsTrace_) Trace::Close();
    gEngine = nullptr;
    throw;
  }
}

Engine::~Engine() {
  Scene::Reset();
  RoutineScheduler::Get().Clear();
  servers_.clear();
  Store::Close();
  if (ownsTrace_) Trace::Close();
  if (gEngine == this) gEngine = nullptr;
}

void Engine::AddServer(std::unique_ptr<Server> server) { servers_.push_back(std::move(server)); }

void Engine::SetInputScript(InputScript script) {
  script_ = std::make_unique<InputScript>(std::move(script));
  scriptCursor_ = 0;
  Screen::SetSize(script_->screenWidth, script_->screenHeight);
}

void Engine::RunHeadlessFrame() {
  // A recorded window session replays with the frame lengths it had.
  size_t next = static_cast<size_t>(Time::frameCount());
  if (script_ && next < script_->frameTimes.size()) {
    RunFrame(script_->frameTimes[next]);
    return;
  }
  int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
  RunFrame(1.0f / static_cast<float>(fps));
}

void Engine::RunFrames(int count) {
  for (int i = 0; i < count && !quit_; i++) RunHeadlessFrame();
}

void Engine::RunFrame(float unscaledSeconds) {
  Time::BeginFrame(unscaledSeconds);
  Input::RecordFrameTime(Time::frameCount(), unscaledSeconds);
  auto& routines = RoutineScheduler::Get();

  // 1. Physics steps. Game time decides how many; a tiny tolerance keeps
  // 1/60 s frames from drifting a step late.
  accumulator_ += Time::deltaTime();
  while (accumulator_ >= Time::kFixedStep - 1e-7) {
    accumulator_ -= Time::kFixedStep;
    Scene::RunPhysicsStepMoments();
    for (auto& s : servers_) s->PhysicsStep(Time::kFixedStep);
    routines.RunPhysicsWaiters();
  }

  // 2. Input.
  if (script_) script_->Feed(Time::frameCount(), scriptCursor_);
  Input::BeginFrame();

  // 3-4. Every-frame moments, then routines.
  Scene::RunEveryFrameMoments();
  routines.RunFrameWaiters();

  // 5-7. Navigation, animation, after-animation.
  for (auto& s : servers_) s->Navigate(Time::deltaTime());
  for (auto& s : servers_) s->Animate(Time::deltaTime());
  Scene::RunAfterAnimationMoments();

  // 8. Destruction and a pending load.
  Scene::FlushDestroyed();
  if (Scene::loadPending()) {
    Scene::ApplyPendingLoad();
    for (auto& s : servers_) s->SceneLoaded();
  }

  // 9. Drawing: only a drawing server does anything here.
  for (auto& s : servers_) s->Draw();
}

}  // namespace volley
