#include <gtest/gtest.h>

#include "platform/core/content.h"
#include "platform/core/fields.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace {

std::vector<std::string>* gLog = nullptr;
void Note(const std::string& s) {
  if (gLog) gLog->push_back(s);
}

class Probe : public Component {
  VOLLEY_COMPONENT(Probe)
 public:
  std::string label = "p";
  Ref<SceneObject> other;
  int frames = 0;
  void Create() override { Note(label + ".create"); }
  void BeforeFirstFrame() override { Note(label + ".start"); }
  void EveryFrame() override {
    frames++;
    Note(label + ".frame");
  }
};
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
VOLLEY_REGISTER(Early) { t.ExecutionOrder(-100); }

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gLog = &log;
  }
  void TearDown() override {
    gLog = nullptr;
    EngineTest::TearDown();
  }
  std::vector<SceneObject*> Build(const std::string& text) {
    doc = ParseJson(text, "test.json");
    return Content::BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  }
  JsonDoc doc;
  std::vector<std::string> log;
};

TEST_F(LifecycleTest, CreationRunsInsideInstantiationAndStartOnceBeforeFirstFrame) {
  SceneObject* tmpl = Scene::templates().NewObject("T");
  tmpl->AddComponent<Probe>()->label = "copy";
  SceneObject* holder = Scene::CreateObject("Holder");
  auto* sp = holder->AddComponent<Spawner>();
  sp->prefab = tmpl;
  Frames(1);
  // The copy's creation ran inside the instantiating call; its start waited.
  std::vector<std::string> expect = {"spawner.start.begin", "copy.create", "spawner.start.end"};
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), expect);
  EXPECT_EQ(std::count(log.begin(), log.end(), "copy.start"), 0);
  Frames(2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "copy.start"), 1);
  auto start = std::find(log.begin(), log.end(), "copy.start");
  auto frame = std::find(log.begin(), log.end(), "copy.frame");
  EXPECT_LT(start, frame);
  EXPECT_EQ(sp->made->node()->position(), Vector3(1, 2, 3));
}

TEST_F(LifecycleTest, InactiveObjectsGetNoMomentsUntilActivated) {
  SceneObject* o = Scene::CreateObject("Sleeper");
  o->SetActive(false);
  auto* p = o->AddComponent<Probe>();
  Frames(3);
  EXPECT_TRUE(log.empty());
  o->SetActive(true);
  EXPECT_EQ(log, std::vector<std::string>{"p.create"});
  Frames(2);
  EXPECT_EQ(p->frames, 2);
  o->SetActive(false);
  Frames(2);
  EXPECT_EQ(p->frames, 2);
  p->SetEnabled(false);
  o->SetActive(true);
  Frames(2);
  EXPECT_EQ(p->frames, 2);
}

TEST_F(LifecycleTest, LoadOrderPutsEarlyTypesFirstThenFileOrder) {
  auto made = Build(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "a"}]},
    {"name": "B", "components": [{"type": "Early"}, {"type": "Probe", "label": "b"}]}]})");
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
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rp);
  Frames(1);
  EXPECT_EQ(p == nullptr, false);  // the pointer is gone, the refs knew first
  EXPECT_FALSE(ro);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p.frame"), 0);
}

TEST_F(LifecycleTest, CopiesRewireInsideReferencesAndKeepOutsideOnes) {
  auto made = Build(R"({"objects": [
    {"name": "Outside"},
    {"name": "Root", "components": [{"type": "Probe", "other": "Root/Child"}],
     "children": [{"name": "Child", "components": [{"type": "Probe", "other": "Outside"}]}]}]})");
  SceneObject* root = made[1];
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
  Scene::RequestLoad(0);
  EXPECT_TRUE(rg);  // not before the frame's end
  Frames(1);
  EXPECT_TRUE(rk);
  EXPECT_FALSE(rg);
  EXPECT_NE(Scene::Find("FromFile"), nullptr);
}

struct LoaderCase {
  const char* name;
  const char* json;
  const char* expected;  // part of the message
};

class LoaderErrors : public LifecycleTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderErrors, NameFileLineObjectComponentAndField) {
  try {
    Build(GetParam().json);
    FAIL() << "no error";
  } catch (const ContentError& e) {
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
