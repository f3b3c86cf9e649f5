// The surface's collection rule, its warnings, frame order and content checks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "nav_support.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/fields.h"
#include "platform/core/json.h"
#include "platform/navigation/nav_mesh.h"

namespace volley {

namespace {

// A good mesh is built first, so that the failed second build has something to take away: the
// server must end with no mesh at all, not with the earlier one.
TEST_F(NavTest, GeometryWithNoWalkableAreaWarnsAndLeavesNoMesh) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  // Read after the agent has joined, so the exact comparison at the end does not depend on whether
  // joining shifted it.
  const Vector3 stood = Pos(a);
  Scene::Destroy(Scene::Find("Ground"));
  Frames(1);
  Box(Vector3(0, 5, 0), Vector3(0.3f, 10, 0.3f), "Pole");  // too narrow to stand on
  EXPECT_FALSE(Build());
  EXPECT_FALSE(server->hasMesh());
  auto logs = TraceEvents("log");
  ASSERT_FALSE(logs.empty());
  // Only the newest captured entry is looked at, so the warning has to be the last thing logged by
  // this point.
  EXPECT_EQ(logs.back()["level"], "warning");
  EXPECT_NE(logs.back()["message"].get<std::string>().find("no walkable area"), std::string::npos);
  // Agents stand still and nothing breaks.
  EXPECT_FALSE(a->SetDestination(Vector3(0, 0, 5)));
  Frames(10);
  EXPECT_EQ(a->velocity(), Vector3::Zero());
  EXPECT_EQ(Pos(a), stood);
}

TEST_F(NavTest, AgentsAndInactiveOrDisabledThingsAreNotGround) {
  // The ground spans -10 to 10 in x and z, which gives each of the four boxes a quarter of its
  // own.
  Ground({0, 0, 0}, {20, 20});
  // Each would put a walkable roof at y = 2 if collected.
  SceneObject* inactive = Box(Vector3(-5, 1, -5), Vector3(4, 2, 4), "Inactive");
  inactive->SetActive(false);
  Box(Vector3(5, 1, -5), Vector3(4, 2, 4), "Disabled")->GetComponent<NavMeshSource>()->SetEnabled(false);
  NavMeshAgent* unit = Agent(Vector3(5, 0, 5));
  SceneObject* carried = Box(Vector3(5, 1, 5), Vector3(4, 2, 4), "Carried");
  // The parent is what rules this box out: "Collected" has the same size and height but no agent
  // above it.
  carried->node()->SetParent(unit->node(), true);
  Box(Vector3(-5, 1, 5), Vector3(4, 2, 4), "Collected");
  ASSERT_TRUE(Build());
  const NavMeshData* mesh = server->mesh();
  Vector3 p;
  struct Case {
    Vector3 probe;
    bool roof;
  } cases[] = {{{-5, 1.6f, -5}, false}, {{5, 1.6f, -5}, false}, {{5, 1.6f, 5}, false}, {{-5, 1.6f, 5}, true}};
  for (auto& c : cases) {
    // From y = 1.6 a reach of 1.7 gets down to the ground at y = 0, so a point is found with or
    // without a roof. A roof at y = 2 is only 0.4 away and wins where it exists; the 1.5 limit
    // below tells the two heights apart.
    ASSERT_TRUE(mesh->SamplePosition(c.probe, 1.7f, p)) << ToString(c.probe);
    EXPECT_EQ(p.y > 1.5f, c.roof) << ToString(c.probe) << " -> " << ToString(p);
  }
}

TEST_F(NavTest, LayerMaskAndChildrenOnlyNarrowTheCollection) {
  SceneObject* ground = Ground({0, 0, 0}, {20, 20});
  SceneObject* far = Ground({40, 0, 0}, {20, 20});
  far->layer = 5;
  // Clears bit 5 alone, so the far ground is left out while objects on the other layers still
  // count.
  Surface()->layerMask = ~(1 << 5);
  ASSERT_TRUE(Build());
  Vector3 p;
  // The near ground ends at x = 10, 30 units from this probe, so within a reach of 2 only the far
  // ground could answer.
  EXPECT_FALSE(server->mesh()->SamplePosition(Vector3(40, 0, 0), 2, p));
  // -1 has all bits set, which lets layer 5 in again. The mask stays that way below, so the last
  // build can lose the far ground only through collectChildrenOnly.
  Surface()->layerMask = -1;
  ASSERT_TRUE(Build());
  EXPECT_TRUE(server->mesh()->SamplePosition(Vector3(40, 0, 0), 2, p));
  ground->node()->SetParent(Surface()->node(), true);
  Surface()->collectChildrenOnly = true;
  ASSERT_TRUE(Build());
  EXPECT_FALSE(server->mesh()->SamplePosition(Vector3(40, 0, 0), 2, p));
  EXPECT_TRUE(server->mesh()->SamplePosition(Vector3(0, 0, 0), 2, p));
}

// Records where its agent stood at each moment of the frame.
class Watcher : public Component {
  VOLLEY_COMPONENT(Watcher)
 public:
  NavMeshAgent* agent = nullptr;
  // Heights along z, the direction of travel: atFrame is taken in EveryFrame, atAfter in
  // AfterAnimation of the same frame.
  float atFrame = 0, atAfter = 0;
  void EveryFrame() override {
    // Read before the destination is set, so the value cannot include any movement which that call
    // starts.
    atFrame = agent->node()->position().z;
    agent->SetDestination(Vector3(0, 0, 10));
  }
  void AfterAnimation() override { atAfter = agent->node()->position().z; }
};
VOLLEY_REGISTER(Watcher) {}

TEST_F(NavTest, AgentsMoveAfterEveryFrameMomentsAndBeforeAfterAnimation) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  auto* w = Scene::CreateObject("Watcher")->AddComponent<Watcher>();
  w->agent = a;
  Frames(1);  // a destination set in EveryFrame is walked in the same frame
  EXPECT_EQ(w->atFrame, 0.0f);
  EXPECT_GT(w->atAfter, 0.0f);
  for (int i = 0; i < 5; i++) {
    float last = w->atAfter;
    Frames(1);
    // Nothing may move the agent between one frame's AfterAnimation and the next EveryFrame.
    // Together with the check below, this pins the whole step between the two moments of a single
    // frame.
    EXPECT_EQ(w->atFrame, last);
    EXPECT_GT(w->atAfter, w->atFrame);
  }
}

// Reads the whole file into a string; one that cannot be opened comes back as an empty string,
// with no error raised here.
std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(NavTest, SettingsLoadFromContent) {
  std::string file = FixturePath("navigation/agent_and_surface.json");
  JsonDoc doc = ParseJson(Text(file), file);
  auto made = BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  Scene::Awaken(made, true);
  auto* agent = Scene::Find("Soldier")->GetComponent<NavMeshAgent>();
  auto* surf = Scene::Find("Level")->GetComponent<NavMeshSurface>();
  ASSERT_TRUE(agent && surf);
  EXPECT_EQ(agent->speed, 4.5f);
  EXPECT_EQ(agent->acceleration, 12.0f);
  EXPECT_EQ(agent->angularSpeed, 720.0f);
  EXPECT_EQ(agent->stoppingDistance, 0.5f);
  EXPECT_EQ(agent->radius, 0.35f);
  EXPECT_EQ(agent->height, 1.7f);
  EXPECT_FALSE(Scene::Find("Rider")->GetComponent<NavMeshAgent>()->enabled());
  EXPECT_EQ(surf->cellSize, 0.25f);
  EXPECT_EQ(surf->agentMaxSlope, 30.0f);
  EXPECT_TRUE(surf->collectChildrenOnly);
}

// One refused setting. `value` is pasted into the JSON as it stands, so text needs its own quotes,
// as in "\"fast\"", and `expected` is a fragment the error message must contain.
struct BadValue {
  const char* type;
  const char* field;
  const char* value;
  const char* expected;
};

class ContentErrors : public NavTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ContentErrors, InvalidSettingsAreLoadErrorsNamingFileFieldAndExpectation) {
  const BadValue& b = GetParam();
  std::string text = std::string("{\n  \"objects\": [\n    {\n      \"name\": \"Unit\",\n      \"components\": [\n") +
                     "        {\"type\": \"" + b.type + "\", \"" + b.field + "\": " + b.value +
                     "}\n      ]\n    }\n  ]\n}\n";
  // The text is parsed from memory; the path serves as the name that errors report.
  JsonDoc doc = ParseJson(text, "units/bad.json");
  try {
    BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    // Reached only if BuildObjects did not throw, which means the bad value got through.
    FAIL() << b.type << "." << b.field << " = " << b.value << " was accepted";
  } catch (const ContentError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("units/bad.json:6"), std::string::npos) << what;
    EXPECT_NE(what.find(std::string("field '") + b.field + "'"), std::string::npos) << what;
    EXPECT_NE(what.find(b.expected), std::string::npos) << what;
  }
}

// Where zero is allowed the case uses a negative number; several fields that must be above 0 are
// tried with 0 itself, and the slope with its excluded limit of 90.
INSTANTIATE_TEST_SUITE_P(Fields, ContentErrors,
                         ::testing::Values(BadValue{"NavMeshAgent", "speed", "-1", "0 or more"},
                                           BadValue{"NavMeshAgent", "acceleration", "-0.5", "0 or more"},
                                           BadValue{"NavMeshAgent", "angularSpeed", "-90", "0 or more"},
                                           BadValue{"NavMeshAgent", "stoppingDistance", "-2", "0 or more"},
                                           BadValue{"NavMeshAgent", "radius", "0", "above 0"},
                                           BadValue{"NavMeshAgent", "radius", "-0.4", "above 0"},
                                           BadValue{"NavMeshAgent", "height", "0", "above 0"},
                                           BadValue{"NavMeshAgent", "speed", "\"fast\"", "number"},
                                           BadValue{"NavMeshSurface", "cellSize", "0", "above 0"},
                                           BadValue{"NavMeshSurface", "cellHeight", "-0.1", "above 0"},
                                           BadValue{"NavMeshSurface", "agentRadius", "-1", "0 or more"},
                                           BadValue{"NavMeshSurface", "agentMaxSlope", "90", "below 90"},
                                           BadValue{"NavMeshSurface", "agentHeight", "0", "above 0"},
                                           BadValue{"NavMeshSource", "size", "[1, -1, 1]", "0 or more"},
                                           BadValue{"NavMeshSource", "shape", "\"Disc\"", "Box, Quad"}),
                         [](const ::testing::TestParamInfo<BadValue>& i) {
                           // The index keeps names unique when a field appears twice: the two
                           // radius cases become NavMeshAgent_radius_4 and NavMeshAgent_radius_5.
                           // GoogleTest does not accept duplicate names.
                           return std::string(i.param.type) + "_" + i.param.field + "_" + std::to_string(i.index);
                         });

}  // namespace

namespace {

// The agent is given a destination and ten frames of walking before the surface goes, so its
// standing still afterwards comes from the lost mesh and not from having no order.
TEST_F(NavTest, DestroyedSurfaceTakesItsMeshAway) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->SetDestination(Vector3(0, 0, 10));
  Frames(10);
  Scene::Destroy(surface->object());
  Frames(1);
  EXPECT_FALSE(server->hasMesh());
  Vector3 left = Pos(a);
  Frames(10);
  EXPECT_EQ(Pos(a), left);
  // Another surface's mesh is not touched by a surface that goes.
  surface = nullptr;
  // With the fixture's pointer cleared, Surface() makes a new surface here instead of handing back
  // the destroyed one. The ground is still in the scene for it to collect.
  ASSERT_TRUE(Build());
  NavMeshSurface* other = Scene::CreateObject("Other")->AddComponent<NavMeshSurface>();
  // This surface has built nothing, so disabling it must leave the mesh of the fixture's surface
  // on the server.
  other->SetEnabled(false);
  EXPECT_TRUE(server->hasMesh());
}

}  // namespace

}  // namespace volley
