/*
 * Keeps the live and template worlds and takes components through their lives. RefreshComponent
 * creates and enables a component and enters it in ordered lists, RunPendingStarts gives it its
 * first-frame moment, and the per-step and per-frame calls then walk those lists. Destroying only
 * marks and queues; FlushDestroyed later runs the closing moments and frees the memory, which lets
 * the loops here hold raw pointers between flushes. While the building count is above zero no
 * component is created or enabled, so Instantiate and Load call Awaken once the hierarchy stands.
 * Everything shares the one SceneState without locks, so calls belong on one thread.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <unordered_set>

#include "platform/core/component_type.h"
#include "platform/core/content.h"
#include "platform/core/content_error.h"
#include "platform/core/fields.h"
#include "platform/core/files.h"
#include "platform/core/trace.h"

namespace volley {

namespace {

struct SceneState {
  World live{false};
  World templates{true};
  // Created, not yet destroyed components that override each moment, in
  // execution order then creation order.
  std::vector<Component*> physicsList, frameList, afterList;
  // Every created component whatever moments it overrides, in the same order as the three lists
  // above.
  std::vector<Component*> all;
  // Created components whose BeforeFirstFrame has not run yet, in creation order; inactive ones
  // stay here until they are enabled.
  std::vector<Component*> pendingStart;
  // Holds only the objects passed to Destroy; FlushDestroyed gathers what hangs below them.
  std::vector<SceneObject*> destroyObjects;
  std::vector<Component*> destroyComponents;
  // The last creation number given out: the first component gets 1, and Reset starts the count
  // again.
  unsigned long long seq = 0;
  int building = 0;  // while > 0, no moments run
  // Lets FlushDestroyed return at once on frames where nothing was destroyed.
  bool anyDied = false;
  // A scene index, or -1 when no load is waiting.
  int pendingLoad = -1;
  int loadedIndex = -1;
  int loadCount = 0;
  std::vector<std::string> sceneFiles;
};

SceneState& S() {
  static SceneState* s = new SceneState();  // outlives static destructors of other modules
  return *s;
}

// Copies of component lists taken while moments run, kept between frames
// so the frame loop allocates nothing once warm. One buffer per nesting
// level: a moment may send trigger entries or start what runs a list.
class Scratch {
 public:
  Scratch() : list_(Take()) {}
  ~Scratch() {
    // Clearing keeps the capacity for the next user of this level. The depth is a bare counter, so
    // Scratch objects must end in reverse order of creation, as locals do.
    list_.clear();
    Depth()--;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<Component*>& list() { return list_; }

 private:
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  static std::vector<Component*>& Take() {
    // The vectors sit behind unique_ptr because outer levels hold references to them: growing the
    // pool moves the pointers but not the vectors.
    static std::vector<std::unique_ptr<std::vector<Component*>>> pool;
    int d = Depth()++;
    if (static_cast<size_t>(d) == pool.size()) pool.push_back(std::make_unique<std::vector<Component*>>());
    return *pool[static_cast<size_t>(d)];
  }
  std::vector<Component*>& list_;
};

// Equal orders compare false both ways, which sorting needs and which lets upper_bound and
// stable_sort keep creation order among equals.
bool Before(const Component* a, const Component* b) {
  int oa = a->type().executionOrder, ob = b->type().executionOrder;
  return oa != ob ? oa < ob : false;
}

void InsertOrdered(std::vector<Component*>& list, Component* c) {
  // Creation order within one execution order: append after every equal one.
  auto it = std::upper_bound(list.begin(), list.end(), c, Before);
  list.insert(it, c);
}

void RemoveDead(std::vector<Component*>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](Component* c) { return !c->Alive(); }), list.end());
}

}  // namespace

World::~World() {
  // Children before parents does not matter: nodes only hold plain pointers.
  objects_.clear();
}

// The world owns the object and the caller gets a plain pointer. A child made under an inactive
// parent starts out inactive in the hierarchy, even though its own flag is on.
SceneObject* World::NewObject(const std::string& name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(name);
  SceneObject* raw = obj.get();
  raw->world_ = this;
  objects_.push_back(std::move(obj));
  if (parent) {
    parent->AttachChildRaw(raw);
    raw->activeInHierarchy_ = raw->activeSelf_ && parent->activeInHierarchy_;
  }
  return raw;
}

// Erasing the unique_ptr frees the object, so no list may still need it. The set keeps this to one
// pass over the world, and survivors keep their creation order, which Find relies on.
void World::Remove(const std::vector<SceneObject*>& dead) {
  if (dead.empty()) return;
  std::unordered_set<const SceneObject*> set(dead.begin(), dead.end());
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [&](const std::unique_ptr<SceneObject>& o) { return set.count(o.get()) != 0; }),
                 objects_.end());
}

World& Scene::live() { return S().live; }
World& Scene::templates() { return S().templates; }
const std::vector<Component*>& Scene::liveComponents() { return S().all; }

void Scene::ComponentAdded(Component* c) {
  if (S().building > 0) return;
  RefreshComponent(c);
}

// Brings a component in line with its current state and may be called again at any time: creation
// happens once, on the first call that finds the object active, and OnEnabled or OnDisabled runs
// only when the state differs from the last one reported. Templates, dead components and
// hierarchies being built are left alone.
void Scene::RefreshComponent(Component* c) {
  SceneState& s = S();
  SceneObject* o = c->object_;
  if (!o || !o->world_ || o->world_->isTemplate() || s.building > 0 || !c->Alive()) return;
  if (!c->created_) {
    if (!o->activeInHierarchy() || !o->Alive()) return;
    // Set before Create runs, so a nested refresh from inside Create cannot create the component a
    // second time.
    c->created_ = true;
    c->seq_ = ++s.seq;
    const ComponentType& t = c->type();
    InsertOrdered(s.all, c);
    if (t.hasPhysicsStep) InsertOrdered(s.physicsList, c);
    if (t.hasEveryFrame) InsertOrdered(s.frameList, c);
    if (t.hasAfterAnimation) InsertOrdered(s.afterList, c);
    s.pendingStart.push_back(c);
    c->Create();
    // Create may have destroyed its own component, which must then not be enabled.
    if (!c->Alive()) return;
  }
  bool want = c->isActiveAndEnabled();
  if (want == c->activeEnabled_) return;
  // Recorded before the callback, so a callback that toggles the state again is compared with the
  // new value.
  c->activeEnabled_ = want;
  if (want) {
    c->OnEnabled();
  } else {
    c->OnDisabled();
    // Deactivating an object ends its components' routines; disabling a component does not.
    if (!o->activeInHierarchy()) c->StopAllRoutines();
  }
}

void Scene::MarkComponentDead(Component* c) {
  if (!c->Alive()) return;
  c->MarkDead();
  c->StopAllRoutines();
  S().anyDied = true;
}

// The components are gathered before any moment runs, because Create may add components or
// objects. With execution orders 10, -5, 10 the sort runs the -5 first and then the two 10s in
// their given order; without it they run object by object.
void Scene::Awaken(const std::vector<SceneObject*>& objects, bool byExecutionOrder) {
  std::vector<Component*> comps;
  for (SceneObject* o : objects)
    for (Component* c : o->components_) comps.push_back(c);
  if (byExecutionOrder)
    std::stable_sort(comps.begin(), comps.end(), [](Component* a, Component* b) { return Before(a, b); });
  for (Component* c : comps) RefreshComponent(c);
}

SceneObject* Scene::CreateObject(const std::string& name) { return live().NewObject(name); }

namespace {

// Copies parents before children and notes each object and component pair in the table. Fields
// still refer to the originals afterwards; CopyHierarchy rewires them.
SceneObject* CopyTree(const SceneObject* src, SceneObject* dstParent, World& world, RemapTable& table,
                      std::vector<SceneObject*>& made) {
  SceneObject* dst = world.NewObject(src->name, dstParent);
  dst->tag = src->tag;
  dst->layer = src->layer;
  dst->SetActive(src->activeSelf());
  dst->node()->SetLocalPositionAndRotation(src->node()->localPosition(), src->node()->localRotation());
  dst->node()->SetLocalScale(src->node()->localScale());
  table.map[src] = dst;
  made.push_back(dst);
  for (Component* c : src->components()) {
    std::unique_ptr<Component> copy = c->type().clone(*c);
    table.map[c] = copy.get();
    dst->AddComponent(copy.release());
  }
  for (Node* child : src->node()->children()) CopyTree(child->object(), dst, world, table, made);
  return dst;
}

SceneObject* InstantiateImpl(const SceneObject* original, Node* parent, const Vector3* pos, const Quaternion* rot) {
  if (!original) return nullptr;
  SceneState& s = S();
  s.building++;
  std::vector<SceneObject*> made;
  SceneObject* root = Scene::CopyHierarchy(original, s.live, nullptr, made);
  if (parent) root->node()->SetParent(parent, false);
  if (pos && rot) root->node()->SetPositionAndRotation(*pos, *rot);
  s.building--;
  // Runs after the parent and placement are set, so Create already sees the copy where it belongs.
  // Inside an outer building scope this does nothing, and the outer builder has to awaken the
  // copies.
  Scene::Awaken(made, false);
  return root;
}

}  // namespace

// Counts the root too: a root with two children, one of which has a child of its own, gives 1 + 1
// + 2 = 4.
size_t Scene::HierarchySize(const SceneObject* root) {
  size_t n = 1;
  for (Node* child : root->node()->children()) n += HierarchySize(child->object());
  return n;
}

SceneObject* Scene::CopyHierarchy(const SceneObject* src, World& world, SceneObject* parent,
                                  std::vector<SceneObject*>& made) {
  SceneState& s = S();
  if (&world == &s.live) {
    // Checked before anything is copied, so a refusal leaves the world unchanged. With 99990
    // objects held, a copy of 10 reaches exactly 100000 and passes, while one of 11 is refused.
    // Destroyed objects count until they are flushed.
    size_t n = HierarchySize(src);
    if (world.objects().size() + n > kMaxObjects) {
      std::string file = Content::TemplateFileOf(src);
      throw ContentError((file.empty() ? "object '" + ObjectPathOf(src) + "'" : file) + ": a copy of its " +
                         std::to_string(n) + " objects would bring the scene to " +
                         std::to_string(world.objects().size() + n) + "; expected at most " +
                         std::to_string(kMaxObjects) + " objects in play");
    }
  }
  s.building++;
  RemapTable table;
  // The caller's list may already hold objects from earlier copies; only those from here on belong
  // to this one.
  size_t first = made.size();
  SceneObject* root = CopyTree(src, parent, world, table, made);
  for (size_t i = first; i < made.size(); i++) made[i]->instanceRoot_ = root;
  // A separate pass after the whole tree exists, since a field may refer to an object or component
  // that is copied later than its holder.
  for (size_t i = first; i < made.size(); i++)
    for (Component* c : made[i]->components())
      for (auto& f : c->type().fields) f.remap(*c, table);
  s.building--;
  return root;
}

void Scene::SendTriggerEnter(SceneObject* obj, Collider& other) {
  if (!obj || !obj->Alive()) return;
  Scratch scratch;
  std::vector<Component*>& comps = scratch.list();
  // Walks a copy, because a TriggerEnter may add components to the same object; the checks below
  // are made at each one's turn, so one destroyed or disabled by an earlier call is skipped.
  for (Component* c : obj->components()) comps.push_back(c);
  for (Component* c : comps)
    if (c->Alive() && c->isActiveAndEnabled() && c->created_) c->TriggerEnter(other);
}

SceneObject* Scene::Instantiate(const SceneObject* original, Vector3 position, Quaternion rotation, Node* parent) {
  return InstantiateImpl(original, parent, &position, &rotation);
}

SceneObject* Scene::Instantiate(const SceneObject* original, Node* parent) {
  return InstantiateImpl(original, parent, nullptr, nullptr);
}

// Does nothing for null, templates and objects already dead, so an object is queued at most once.
void Scene::Destroy(SceneObject* obj) {
  if (!obj || !obj->Alive() || obj->isTemplate()) return;
  obj->MarkDestroyed();
  S().destroyObjects.push_back(obj);
  S().anyDied = true;
}

void Scene::Destroy(Component* comp) {
  if (!comp || !comp->Alive()) return;
  MarkComponentDead(comp);
  S().destroyComponents.push_back(comp);
}

// The mark goes on the topmost ancestor because Load looks at root objects only; keeping a child
// therefore keeps its whole tree.
void Scene::KeepAcrossLoads(SceneObject* obj) {
  if (!obj) return;
  Node* root = obj->node()->root();
  root->object()->keepAcrossLoads_ = true;
}

SceneObject* Scene::Find(const std::string& name) {
  for (auto& o : live().objects())
    if (o->Alive() && o->activeInHierarchy() && o->name == name) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Scene::RootObjects() {
  std::vector<SceneObject*> out;
  for (auto& o : live().objects())
    if (o->Alive() && !o->parent()) out.push_back(o.get());
  return out;
}

void Scene::RunPendingStarts() {
  SceneState& s = S();
  if (s.pendingStart.empty()) return;
  Scratch listScratch, waitingScratch;
  std::vector<Component*>& list = listScratch.list();
  std::vector<Component*>& waiting = waitingScratch.list();
  // Swapping empties the shared list, so components created by the calls below collect there
  // without disturbing this loop.
  list.swap(s.pendingStart);
  for (Component* c : list) {
    if (!c->Alive() || c->started_) continue;
    if (c->isActiveAndEnabled()) {
      // Set before the call, so a nested RunPendingStarts cannot start it twice.
      c->started_ = true;
      c->BeforeFirstFrame();
    } else {
      waiting.push_back(c);
    }
  }
  // Those made during the calls above wait in s.pendingStart; inactive ones wait too.
  waiting.insert(waiting.end(), s.pendingStart.begin(), s.pendingStart.end());
  // The older waiters come first and the newly made ones after them, which keeps creation order
  // for the next round.
  s.pendingStart.swap(waiting);
}

namespace {
template <class F>
void RunList(const std::vector<Component*>& list, F call) {
  // Components made during the loop wait for the next frame.
  Scratch scratch;
  std::vector<Component*>& snapshot = scratch.list();
  // Creating a component inserts into the original list and may reallocate it, so the loop reads a
  // copy.
  snapshot.assign(list.begin(), list.end());
  for (Component* c : snapshot)
    if (c->Alive() && c->isActiveAndEnabled()) call(c);
}
}  // namespace

void Scene::RunPhysicsStepMoments() {
  RunPendingStarts();
  RunList(S().physicsList, [](Component* c) {
    if (c->started_) c->PhysicsStep();
  });
}

void Scene::RunEveryFrameMoments() {
  RunPendingStarts();
  RunList(S().frameList, [](Component* c) {
    if (c->started_) c->EveryFrame();
  });
}

// Starts nothing itself: a component made during EveryFrame is skipped here until a later physics
// or frame round has started it.
void Scene::RunAfterAnimationMoments() {
  RunList(S().afterList, [](Component* c) {
    if (c->started_) c->AfterAnimation();
  });
}

void Scene::FlushDestroyed() {
  SceneState& s = S();
  if (!s.anyDied) return;
  // OnDestroyed may destroy more; go on until nothing is left.
  while (!s.destroyComponents.empty() || !s.destroyObjects.empty()) {
    std::vector<Component*> comps;
    // Taking the queue away first lets OnDisabled and OnDestroyed queue more work, which the outer
    // loop picks up on its next turn.
    comps.swap(s.destroyComponents);
    for (Component* c : comps) {
      if (c->activeEnabled_) {
        c->activeEnabled_ = false;
        c->OnDisabled();
      }
      if (c->created_) c->OnDestroyed();
    }
    std::vector<SceneObject*> objs;
    objs.swap(s.destroyObjects);
    std::vector<SceneObject*> doomed;
    // When a parent and its child were both destroyed, the child turns up in two trees; the set
    // lets it into the doomed list once.
    std::unordered_set<SceneObject*> seen;
    for (SceneObject* o : objs) {
      std::vector<SceneObject*> tree;
      o->CollectHierarchy(tree, true);
      for (SceneObject* t : tree)
        if (seen.insert(t).second) doomed.push_back(t);
    }
    for (SceneObject* o : doomed)
      for (Component* c : o->components_) {
        if (c->activeEnabled_) {
          c->activeEnabled_ = false;
          c->OnDisabled();
        }
        if (c->created_) c->OnDestroyed();
      }
    // Must come before the deletes below, since Alive is read through the very pointers that are
    // about to dangle.
    RemoveDead(s.all);
    RemoveDead(s.physicsList);
    RemoveDead(s.frameList);
    RemoveDead(s.afterList);
    RemoveDead(s.pendingStart);
    for (Component* c : comps) {
      SceneObject* o = c->object_;
      if (seen.count(o)) continue;  // goes with its object
      if (c->type().hearsTriggers) {
        // The object lives on, so its tally of trigger-hearing components has to drop by this one.
        o->hearing_--;
        SceneObject::hearingChanges_++;
      }
      auto& v = o->components_;
      v.erase(std::remove(v.begin(), v.end(), c), v.end());
      delete c;
    }
    // A surviving parent would otherwise keep a link to a freed child. Children of doomed parents
    // need no detaching, as both go together.
    for (SceneObject* o : objs)
      if (o->parent() && !seen.count(o->parent())) o->DetachRaw();
    s.live.Remove(doomed);
  }
  s.anyDied = false;
}

// A count rather than a flag, so scopes can nest and moments stay off until the outermost one
// ends.
Scene::BuildingScope::BuildingScope() { S().building++; }
Scene::BuildingScope::~BuildingScope() { S().building--; }

void Scene::SetSceneList(const std::vector<std::string>& files) { S().sceneFiles = files; }

void Scene::Load(int index) {
  SceneState& s = S();
  if (s.sceneFiles.empty()) s.sceneFiles = Content::LoadSceneList();
  // Checked before anything is destroyed, so a bad index leaves the current scene standing.
  if (index < 0 || index >= static_cast<int>(s.sceneFiles.size()))
    throw ContentError("scene index " + std::to_string(index) + " is not in the scene list (" +
                       std::to_string(s.sceneFiles.size()) + " scenes)");
  for (SceneObject* root : RootObjects())
    if (!root->keepAcrossLoads_) Destroy(root);
  // Frees the old scene before the new one is built, so the two never stand side by side; only
  // kept trees remain.
  FlushDestroyed();
  const std::string& file = s.sceneFiles[static_cast<size_t>(index)];
  std::vector<SceneObject*> made = Content::BuildScene(file);
  // Reached only when BuildScene returns; if it throws, the index and count still describe the
  // previous load.
  s.loadedIndex = index;
  s.loadCount++;
  Trace::Event("scene_load", {{"index", index}, {"file", file}, {"count", s.loadCount}});
  Awaken(made, true);
  RunPendingStarts();
}

// Only notes the index, because Load frees objects whose moments may still be running. A later
// request replaces an earlier one, and a negative index cancels it.
void Scene::RequestLoad(int index) { S().pendingLoad = index; }
bool Scene::loadPending() { return S().pendingLoad >= 0; }
int Scene::loadedIndex() { return S().loadedIndex; }
int Scene::loadCount() { return S().loadCount; }

void Scene::ApplyPendingLoad() {
  SceneState& s = S();
  if (s.pendingLoad < 0) return;
  int index = s.pendingLoad;
  // Cleared before loading, so a request made by the new scene's first moments is kept and a load
  // that throws is not tried again.
  s.pendingLoad = -1;
  Load(index);
}

// Kept objects go too. Live objects are destroyed the normal way and get their closing moments;
// whatever those moments created is then dropped without any.
void Scene::Reset() {
  SceneState& s = S();
  for (auto& o : s.live.objects())
    if (o->Alive()) Destroy(o.get());
  FlushDestroyed();
  s.all.clear();
  s.physicsList.clear();
  s.frameList.clear();
  s.afterList.clear();
  s.pendingStart.clear();
  s.live.Remove([&] {
    std::vector<SceneObject*> v;
    for (auto& o : s.live.objects()) v.push_back(o.get());
    return v;
  }());
  // Templates are removed directly, since Destroy refuses them and they have no moments to run.
  s.templates.Remove([&] {
    std::vector<SceneObject*> v;
    for (auto& o : s.templates.objects()) v.push_back(o.get());
    return v;
  }());
  s.pendingLoad = -1;
  s.loadedIndex = -1;
  s.loadCount = 0;
  s.sceneFiles.clear();
  s.seq = 0;
  s.anyDied = false;
}

}  // namespace volley
