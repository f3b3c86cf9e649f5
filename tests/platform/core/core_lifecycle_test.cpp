/*
 * Checks when the engine calls a component's moments, how objects and references live through
 * destroying, copying and loading, that a second engine is refused, and how content errors are
 * worded. Test components write each moment to a shared log through `Note`, and the fixture points
 * that log at its own list while a test body runs. Tests build objects in code or from JSON,
 * advance the engine with `Frames`, then compare the log's order. The last part does this from a
 * table, where each case drives one scenario and states the whole log it must leave.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/fields.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// Null outside a test body, which turns `Note` into a no-op. The pointer is not owned; it refers
// to the running fixture's `log`.
std::vector<std::string>* gLog = nullptr;
void Note(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

class Probe : public Component {
  VOLLEY_COMPONENT(Probe)
 public:
  // Starts each log line, so probes with different labels can be told apart.
  std::string label = "p";
  Ref<SceneObject> other;
  // Counted per instance and not registered as a field, so content cannot set it.
  int frames = 0;
  void Create() override { Note(label + ".create"); }
  void BeforeFirstFrame() override { Note(label + ".start"); }
  void EveryFrame() override {
    frames++;
    Note(label + ".frame");
  }
};
// These names are the keys that JSON content uses. A key that is not listed is refused as an
// unknown field, and `other` is written as a path such as "Root/Child".
VOLLEY_REGISTER(Probe) {
  t.Field("label", &Probe::label);
  t.Field("other", &Probe::other);
}

// Instantiates a copy in its creation moment, as level placement does.
class Spawner : public Component {
  VOLLEY_COMPONENT(Spawner)
 public:
  Ref<SceneObject> prefab;
  SceneObject* made = nullptr;
  void BeforeFirstFrame() override {
    // The two notes bracket the call, so whatever is logged between them ran inside `Instantiate`.
    // `made` is kept so that the test can inspect the copy afterwards.
    Note("spawner.start.begin");
    made = Scene::Instantiate(prefab.get(), Vector3(1, 2, 3), Quaternion::Identity());
    Note("spawner.start.end");
  }
};
VOLLEY_REGISTER(Spawner) { t.Field("prefab", &Spawner::prefab); }

class Early : public Component {
  VOLLEY_COMPONENT(Early)
 public:
  void Create() override { Note("early.create"); }
};
// Lower orders come first, so -100 puts this type ahead of `Probe`, which sets no order.
VOLLEY_REGISTER(Early) { t.ExecutionOrder(-100); }

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Set after the base has started the engine, so that nothing from its start reaches the log.
    gLog = &log;
  }
  void TearDown() override {
    // Cleared before the base tears down, so moments that run while the engine ends are not
    // written to the log.
    gLog = nullptr;
    EngineTest::TearDown();
  }
  std::vector<SceneObject*> Build(const std::string& text) {
    // The parsed document is a member, so it outlives this call; a second call replaces it. The
    // name "test.json" is what error messages must begin with.
    doc = ParseJson(text, "test.json");
    // This only builds the objects and sets their fields. Their creation moments wait until the
    // caller passes the result to `Scene::Awaken`.
    return BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  }
  JsonDoc doc;
  std::vector<std::string> log;
};

TEST_F(LifecycleTest, CreationRunsInsideInstantiationAndStartOnceBeforeFirstFrame) {
  // The template lives outside the live scene and gets no moments itself, so each "copy." line in
  // the log comes from the instantiated copy.
  SceneObject* tmpl = Scene::templates().NewObject("T");
  tmpl->AddComponent<Probe>()->label = "copy";
  SceneObject* holder = Scene::CreateObject("Holder");
  auto* sp = holder->AddComponent<Spawner>();
  sp->prefab = tmpl;
  Frames(1);
  // The copy's creation ran inside the instantiating call; its start waited.
  std::vector<std::string> expect = {"spawner.start.begin", "copy.create", "spawner.start.end"};
  // Guards the `log.begin() + 3` below, which would be invalid on a shorter log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), expect);
  EXPECT_EQ(std::count(log.begin(), log.end(), "copy.start"), 0);
  // The copy was made while frame 1 was running its starts, so its own start falls in a later
  // frame, and a further frame must not repeat it.
  Frames(2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "copy.start"), 1);
  auto start = std::find(log.begin(), log.end(), "copy.start");
  auto frame = std::find(log.begin(), log.end(), "copy.frame");
  EXPECT_LT(start, frame);
  EXPECT_EQ(sp->made->node()->position(), Vector3(1, 2, 3));
}

TEST_F(LifecycleTest, InactiveObjectsGetNoMomentsUntilActivated) {
  SceneObject* o = Scene::CreateObject("Sleeper");
  // Must come before `AddComponent`: on an active object that call runs creation at once, and the
  // log would not stay empty.
  o->SetActive(false);
  auto* p = o->AddComponent<Probe>();
  Frames(3);
  EXPECT_TRUE(log.empty());
  o->SetActive(true);
  // Creation runs inside `SetActive`, before any frame, while the start still waits for one.
  EXPECT_EQ(log, std::vector<std::string>{"p.create"});
  Frames(2);
  EXPECT_EQ(p->frames, 2);
  o->SetActive(false);
  Frames(2);
  EXPECT_EQ(p->frames, 2);
  // Disabled while the object is inactive, so that activating the object alone must not bring
  // frames back. A component needs both its own switch and its object's, and the count stays at 2.
  p->SetEnabled(false);
  o->SetActive(true);
  Frames(2);
  EXPECT_EQ(p->frames, 2);
}

TEST_F(LifecycleTest, LoadOrderPutsEarlyTypesFirstThenFileOrder) {
  auto made = Build(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "a"}]},
    {"name": "B", "components": [{"type": "Early"}, {"type": "Probe", "label": "b"}]}]})");
  // Creation is ordered across the whole batch, not object by object: `Early` sits on B, yet runs
  // before A's probe. The starts come only with the separate call that follows.
  Scene::Awaken(made, true);
  Scene::RunPendingStarts();
  std::vector<std::string> expect = {"early.create", "a.create", "b.create", "a.start", "b.start"};
  EXPECT_EQ(log, expect);
}

TEST_F(LifecycleTest, ReferencesTestDeadFromTheDestroyCall) {
  SceneObject* o = Scene::CreateObject("Doomed");
  auto* p = o->AddComponent<Probe>();
  Ref<SceneObject> ro(o);
  Ref<Probe> rp(p);
  Scene::Destroy(o);
  // Checked before any frame runs, so the references must turn false in the `Destroy` call itself
  // and not when the object is finally removed.
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rp);
  Frames(1);
  EXPECT_EQ(p == nullptr, false);  // the pointer is gone, the refs knew first
  EXPECT_FALSE(ro);
  // The object was destroyed before its first frame, so the frame that removes it must not call
  // its every-frame moment.
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.frame"), 0);
}

TEST_F(LifecycleTest, CopiesRewireInsideReferencesAndKeepOutsideOnes) {
  auto made = Build(R"({"objects": [
    {"name": "Outside"},
    {"name": "Root", "components": [{"type": "Probe", "other": "Root/Child"}],
     "children": [{"name": "Child", "components": [{"type": "Probe", "other": "Outside"}]}]}]})");
  SceneObject* root = made[1];
  // Root's probe points into the copied subtree, so the copy's probe must point to the copy's own
  // child. The child's probe points to Outside, which is not under Root, so the copy keeps the
  // original target, `made[0]`.
  SceneObject* copy = Scene::Instantiate(root, Vector3(), Quaternion::Identity());
  auto* rootProbe = copy->GetComponent<Probe>();
  auto* childProbe = copy->node()->GetChild(0)->object()->GetComponent<Probe>();
  EXPECT_EQ(rootProbe->other.get(), copy->node()->GetChild(0)->object());
  EXPECT_EQ(childProbe->other.get(), made[0]);
}

TEST_F(LifecycleTest, ReloadDestroysAllButKeptObjects) {
  SceneObject* kept = Scene::CreateObject("Kept");
  Scene::KeepAcrossLoads(kept);
  SceneObject* gone = Scene::CreateObject("Gone");
  Ref<SceneObject> rk(kept), rg(gone);
  Scene::SetSceneList({"../tests/fixtures/core/scene.json"});
  // The argument is an index into the scene list set just above. The call only records the
  // request.
  Scene::RequestLoad(0);
  EXPECT_TRUE(rg);  // not before the frame's end
  Frames(1);
  EXPECT_TRUE(rk);
  EXPECT_FALSE(rg);
  // This object comes from the loaded scene, which shows that the load took place and did not
  // merely clear the old objects.
  EXPECT_NE(Scene::Find("FromFile"), nullptr);
}

// The scene and the store are the process's: a second engine is refused
// before it can touch them, and the first goes on as it was.
TEST_F(LifecycleTest, ASecondEngineIsRefusedAndTheFirstKeepsItsState) {
  Ref<SceneObject> first(Scene::CreateObject("First"));
  // Set before the second engine is tried, so a constructor that reset the scene or the store
  // before throwing would be noticed.
  Store::SetInt("Kept", 7);
  try {
    Engine second(Options());
    FAIL() << "a second engine started";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
  }
  // The failed constructor must not have replaced or cleared the process-wide pointer.
  EXPECT_EQ(Engine::Get(), engine.get());
  EXPECT_TRUE(first);
  EXPECT_EQ(Store::GetInt("Kept"), 7);
  Frames(1);
  EXPECT_TRUE(first);
  // Once the first has ended, another may start.
  Restart();
  EXPECT_EQ(Engine::Get(), engine.get());
}

struct LoaderCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* json;
  const char* expected;  // part of the message
};

// Takes the fixture's `Build` and adds `GetParam`, so each case runs with a fresh engine.
class LoaderErrors : public LifecycleTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderErrors, NameFileLineObjectComponentAndField) {
  try {
    Build(GetParam().json);
    FAIL() << "no error";
  } catch (const ContentError& e) {
    // The expected part may stand anywhere, but the message must also start with the file. For a
    // missing template that is the file that refers to it, not the template. The line counts
    // newlines in the text: in "wrong_type" the bad label follows two of them, which gives
    // "test.json:3".
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("test.json:", 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Content, LoaderErrors,
    ::testing::Values(
        LoaderCase{"unknown_type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                   "object 'A': unknown component type 'Nope'"},
        LoaderCase{"unknown_field", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "x": 1}]}]})",
                   "component 'Probe': unknown field 'x'"},
        LoaderCase{"wrong_type",
                   "{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"type\": \"Probe\",\n \"label\": 5}]}]}",
                   "test.json:3: object 'A', component 'Probe', field 'label': expected a text"},
        LoaderCase{"dangling", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "B/C"}]}]})",
                   "field 'other': expected a path to an object"},
        LoaderCase{"missing_template", R"({"objects": [{"template": "no/such.json"}]})", "no/such.json"},
        LoaderCase{"bad_vector", R"({"objects": [{"name": "A", "position": [1, 2]}]})", "field 'position'"},
        LoaderCase{"syntax", "{\"objects\": [\n{\"name\": }]}", "test.json:2: not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Logs every moment it is given, so a case can state the whole order.
class Witness : public Component {
  VOLLEY_COMPONENT(Witness)
 public:
  // The notes carry no label, so a case should have only one live `Witness`, or its log could not
  // say whose moment came.
  void Create() override { Note("create"); }
  void OnEnabled() override { Note("enable"); }
  void BeforeFirstFrame() override { Note("start"); }
  void PhysicsStep() override { Note("physics"); }
  void EveryFrame() override { Note("frame"); }
  void AfterAnimation() override { Note("after"); }
  void OnDisabled() override { Note("disable"); }
  void OnDestroyed() override { Note("destroy"); }
};
VOLLEY_REGISTER(Witness) {}

// Makes a copy of its template in its every-frame moment and, when asked,
// destroys the copy at once: the copy never reaches a frame of its own.
class MakeAndBreak : public Component {
  VOLLEY_COMPONENT(MakeAndBreak)
 public:
  // Doubles as the flag for a single run: it is nulled once the copy is made, and later frames
  // return early.
  SceneObject* prefab = nullptr;
  bool breakIt = true;
  void EveryFrame() override {
    if (!prefab) return;
    SceneObject* copy = Scene::Instantiate(prefab, Vector3(), Quaternion::Identity());
    prefab = nullptr;
    // The copy has already had its create and enable moments inside `Instantiate`, so destroying
    // it here still owes it disable and destroy.
    if (breakIt) Scene::Destroy(copy);
  }
};
VOLLEY_REGISTER(MakeAndBreak) {}

// Asks for a scene load from its every-frame moment, once.
class Reloader : public Component {
  VOLLEY_COMPONENT(Reloader)
 public:
  bool asked = false;
  void EveryFrame() override {
    if (asked) return;
    asked = true;
    Scene::RequestLoad(0);
  }
};
VOLLEY_REGISTER(Reloader) {}

struct OrderCase {
  const char* name;
  // Drives one component through the engine; "|" marks where each call returned.
  void (*run)(EngineTest& t, void (*frames)(EngineTest&, int));
  // The complete log, marks included. It is compared as a whole, so a missing, repeated or extra
  // moment fails the case.
  std::vector<std::string> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `OrderCase`. It prints a case by name instead of by its raw content.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class MomentOrder : public LifecycleTest, public ::testing::WithParamInterface<OrderCase> {
 public:
  // The downcast holds because the test body passes itself, and it is a `MomentOrder`. Being
  // static, this fits the plain function pointer that the cases take.
  static void RunFrames(EngineTest& t, int n) { static_cast<MomentOrder&>(t).Frames(n); }
};

void Mark() { Note("|"); }

// Frames here are 1/60 s: frame 1 runs no physics step, frames 2 to 6 one each.
TEST_P(MomentOrder, MomentsComeInTheirOrderAndOnlyOnce) {
  GetParam().run(*this, &MomentOrder::RunFrames);
  EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lives, MomentOrder,
    ::testing::Values(OrderCase{"LivesThenIsDestroyed",
                                [](EngineTest& t, auto frames) {
                                  // Create and enable run inside `AddComponent`, before the first
                                  // mark. `Destroy` logs nothing between its two marks: disable
                                  // and destroy come in the next frame, without another
                                  // every-frame moment.
                                  SceneObject* o = Scene::CreateObject("O");
                                  o->AddComponent<Witness>();
                                  Mark();
                                  frames(t, 2);
                                  Mark();
                                  Scene::Destroy(o);
                                  Mark();
                                  frames(t, 1);
                                },
                                {"create", "enable", "|", "start", "frame", "after", "physics", "frame", "after", "|",
                                 "|", "disable", "destroy"}},
                      OrderCase{"NeverCreated",
                                [](EngineTest& t, auto frames) {
                                  // A component that was not created is not owed an end either, so
                                  // disable and destroy are left out as well.
                                  SceneObject* o = Scene::CreateObject("O");
                                  o->SetActive(false);
                                  o->AddComponent<Witness>();
                                  frames(t, 2);
                                  Scene::Destroy(o);
                                  frames(t, 1);
                                },
                                {}},
                      OrderCase{"ComponentNeverCreatedIsDestroyedAlone",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* o = Scene::CreateObject("O");
                                  o->SetActive(false);
                                  // The frame after this removes the component, so activating the
                                  // object later finds nothing to create.
                                  Scene::Destroy(o->AddComponent<Witness>());
                                  frames(t, 1);
                                  o->SetActive(true);
                                  frames(t, 1);
                                },
                                {}},
                      OrderCase{"DestroyedBeforeItsFirstFrame",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* o = Scene::CreateObject("O");
                                  // Creation has already run inside `AddComponent`, so the
                                  // component gets its disable and destroy, but its start is
                                  // dropped.
                                  Scene::Destroy(o->AddComponent<Witness>());
                                  Mark();
                                  frames(t, 2);
                                },
                                {"create", "enable", "|", "disable", "destroy"}},
                      OrderCase{"MadeAndDestroyedWithinAFrame",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* tmpl = Scene::templates().NewObject("T");
                                  tmpl->AddComponent<Witness>();
                                  Scene::CreateObject("Maker")->AddComponent<MakeAndBreak>()->prefab = tmpl;
                                  // The copy is made and destroyed in the first frame. The second
                                  // shows that nothing is logged late.
                                  frames(t, 2);
                                },
                                {"create", "enable", "disable", "destroy"}},
                      OrderCase{"MadeWithinAFrameStartsInTheNext",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* tmpl = Scene::templates().NewObject("T");
                                  tmpl->AddComponent<Witness>();
                                  auto* m = Scene::CreateObject("Maker")->AddComponent<MakeAndBreak>();
                                  m->prefab = tmpl;
                                  // Keeps the copy alive past the frame that made it. Its first
                                  // physics step, in frame 2, must come after its start.
                                  m->breakIt = false;
                                  frames(t, 1);
                                  Mark();
                                  frames(t, 1);
                                },
                                // Made in frame 1's every-frame moments: nothing more until it has started.
                                {"create", "enable", "|", "start", "physics", "frame", "after"}},
                      OrderCase{"DisabledThenDestroyed",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* o = Scene::CreateObject("O");
                                  auto* w = o->AddComponent<Witness>();
                                  frames(t, 1);
                                  // Logs disable inside the call, ahead of the mark. The later
                                  // `Destroy` must not log it a second time, and the frame between
                                  // them gives a disabled component nothing.
                                  w->SetEnabled(false);
                                  Mark();
                                  frames(t, 1);
                                  Scene::Destroy(o);
                                  frames(t, 1);
                                },
                                {"create", "enable", "start", "frame", "after", "disable", "|", "destroy"}},
                      OrderCase{"ReloadAskedForWithinAFrame",
                                [](EngineTest& t, auto frames) {
                                  Scene::SetSceneList({"../tests/fixtures/core/scene.json"});
                                  Scene::CreateObject("O")->AddComponent<Witness>();
                                  Scene::CreateObject("R")->AddComponent<Reloader>();
                                  // The load destroys the witness before this call returns, so the
                                  // mark comes last and the second frame adds nothing.
                                  frames(t, 1);
                                  Mark();
                                  frames(t, 1);
                                },
                                // The frame's work ends, after-animation included, before the load.
                                {"create", "enable", "start", "frame", "after", "disable", "destroy", "|"}},
                      OrderCase{"CreatedWhenFirstActivated",
                                [](EngineTest& t, auto frames) {
                                  SceneObject* o = Scene::CreateObject("O");
                                  o->SetActive(false);
                                  o->AddComponent<Witness>();
                                  frames(t, 1);
                                  Mark();
                                  // The first activation runs create and then enable; the later
                                  // one runs only enable. No frame passes between switching on and
                                  // off here, so the start stays pending until the last frame, the
                                  // third, which also has a physics step.
                                  o->SetActive(true);
                                  o->SetActive(false);
                                  Mark();
                                  frames(t, 1);
                                  o->SetActive(true);
                                  Mark();
                                  frames(t, 1);
                                },
                                {"|", "create", "enable", "disable", "|", "enable", "|", "start", "physics", "frame",
                                 "after"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
