// Agents walking the mesh through the frame loop.
#include <gtest/gtest.h>

#include <cmath>

#include "nav_support.h"
#include "platform/core/fields.h"
#include "platform/core/time.h"

namespace volley {

namespace {

// True when p is inside the box's footprint grown by `grow`.
bool InFootprint(Vector3 p, Vector3 center, Vector3 size, float grow) {
  // Height is ignored. For a 14 by 1 wall centred on z = 10 and a grow of 0.2, this means |x| <
  // 7.2 and |z - 10| < 0.7.
  return std::fabs(p.x - center.x) < size.x / 2 + grow && std::fabs(p.z - center.z) < size.z / 2 + grow;
}

// The parameter is the agent's stopping distance.
class WalkAround : public NavTest, public ::testing::WithParamInterface<float> {};

TEST_P(WalkAround, AgentWalksAroundAWallAndStopsWithinItsStoppingDistance) {
  const float stopping = GetParam();
  Ground();
  const Vector3 wallAt(0, 1, 10), wallSize(14, 2, 1);
  Box(wallAt, wallSize, "Wall");
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->stoppingDistance = stopping;
  const Vector3 goal(0, 0, 20);
  ASSERT_TRUE(a->SetDestination(goal));
  bool enteredWall = false;
  float wentWide = 0;
  int n = 0;
  // The predicate both samples the walk and decides when it ends. The counter rises only on
  // samples at rest, thanks to the short circuit, and the run ends on the twelfth such sample. The
  // count is not reset by motion, so a single slow moment, such as the start, cannot end the run.
  int frames = RunUntil(
      [&] {
        enteredWall |= InFootprint(Pos(a), wallAt, wallSize, 0.2f);
        wentWide = std::max(wentWide, std::fabs(Pos(a).x));
        return a->velocity().Magnitude() < 1e-3f && n++ > 10;
      },
      60 * 20);
  // Reaching the limit of 1200 frames means the predicate never held, and the distances below
  // would then say nothing.
  ASSERT_LT(frames, 60 * 20) << "never came to rest at " << ToString(Pos(a));
  EXPECT_FALSE(enteredWall);
  // The wall spans x from -7 to 7, so a walk that stays out of it has to swing wider than 7.
  EXPECT_GT(wentWide, 7.0f) << "did not go round the wall's end";
  float d = Flat(Pos(a), goal);
  EXPECT_LE(d, stopping + 0.15f);
  // Stops at its stopping distance, not short of it by much.
  EXPECT_GE(d, stopping - 0.3f);
  EXPECT_LE(a->remainingDistance(), stopping + 0.15f);
}

INSTANTIATE_TEST_SUITE_P(StoppingDistances, WalkAround, ::testing::Values(0.0f, 1.0f, 3.0f));

class Serpentine : public NavTest, public ::testing::WithParamInterface<float> {};

// A winding corridor of many corners: more than the crowd looks ahead, and
// the goal is a few metres from them through the walls. The agent walks to
// the last leg and stops there, within its stopping distance of the goal by
// the path; not at a corner on the way where the goal is near as the crow flies.
TEST_P(Serpentine, StopsOnlyOnTheLastLegWithinItsStoppingDistance) {
  const float stopping = GetParam();
  Ground();
  // Walls across x at z = 3, 6, 9, 12, openings at alternate ends; sides at x = +-6.
  for (int i = 0; i < 4; i++) {
    const float z = 3.0f * static_cast<float>(i + 1);
    Box({i % 2 == 0 ? -1.0f : 1.0f, 1, z}, {10, 2, 0.4f}, "Wall");
  }
  Box({-6.2f, 1, 8}, {0.4f, 2, 20}, "Side");
  Box({6.2f, 1, 8}, {0.4f, 2, 20}, "Side");
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 1));
  a->stoppingDistance = stopping;
  const Vector3 goal(0, 0, 14);
  ASSERT_TRUE(a->SetDestination(goal));
  int still = 0;
  int frames = RunUntil(
      [&] {
        still = a->velocity().Magnitude() < 1e-3f ? still + 1 : 0;
        return still > 10;
      },
      60 * 30);
  ASSERT_LT(frames, 60 * 30) << "never came to rest at " << ToString(Pos(a));
  EXPECT_GT(Pos(a).z, 12.2f) << "stopped short of the last leg at " << ToString(Pos(a));
  EXPECT_LE(Flat(Pos(a), goal), stopping + 0.15f) << ToString(Pos(a));
  EXPECT_GE(Flat(Pos(a), goal), stopping - 0.3f) << ToString(Pos(a));
}

INSTANTIATE_TEST_SUITE_P(StoppingDistances, Serpentine, ::testing::Values(0.0f, 1.0f, 3.0f));

TEST_F(NavTest, AgentMovesInTheNavigationStepAndFacesItsMotion) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  // Turning this fast takes the turn out of the picture, so the facing can be compared with the
  // motion after a few frames.
  a->angularSpeed = 10000;
  a->SetDestination(Vector3(10, 0, 0));
  Vector3 before = Pos(a);
  Frames(1);
  EXPECT_GT(Pos(a).x, before.x);
  Frames(20);
  EXPECT_GT(a->velocity().x, 1.0f);
  EXPECT_LE(a->velocity().Magnitude(), a->speed + 1e-3f);
  EXPECT_NEAR(a->node()->forward().x, 1.0f, 0.05f);
  // The walk runs straight along x, so what remains is 10 minus the x already reached.
  EXPECT_NEAR(a->remainingDistance(), 10 - Pos(a).x, 0.05f);
}

TEST_F(NavTest, StoppedFlagHaltsAtOnceAndKeepsThePath) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  const Vector3 goal(0, 0, 20);
  a->SetDestination(goal);
  Frames(40);
  ASSERT_GT(a->velocity().Magnitude(), 1.0f);
  // No frame runs between this call and the checks below: the velocity must drop to zero in the
  // call itself, without braking.
  a->SetStopped(true);
  EXPECT_TRUE(a->isStopped());
  EXPECT_EQ(a->velocity(), Vector3::Zero());
  Vector3 held = Pos(a);
  // An agent dropped onto it is pushed out; the stopped one holds its place.
  NavMeshAgent* other = Agent(held + Vector3(0.2f, 0, 0));
  // Checked frame by frame, since a push that is later undone would not show in the final
  // position.
  for (int i = 0; i < 60; i++) {
    Frames(1);
    ASSERT_LT(Flat(Pos(a), held), 1e-3f) << "frame " << i;
    ASSERT_EQ(a->velocity(), Vector3::Zero());
  }
  // It was dropped 0.2 away, so a gap above 0.6 shows that the crowd moved this agent and not the
  // stopped one.
  EXPECT_GT(Flat(Pos(other), held), 0.6f);
  EXPECT_TRUE(a->hasPath());
  // The remaining distance still counts from the held place to the goal, which shows that the path
  // outlived the stop.
  EXPECT_NEAR(a->remainingDistance(), Flat(held, goal), 0.1f);
  // Clearing the flag is enough to walk on; the destination is not set again.
  a->SetStopped(false);
  Frames(1);
  EXPECT_GT(Flat(Pos(a), held), 0.0f);
  RunUntil([&] { return Flat(Pos(a), goal) < 0.2f; }, 60 * 10);
  EXPECT_LT(Flat(Pos(a), goal), 0.2f);
}

TEST_F(NavTest, DisabledAgentLeavesTheCrowdAndRejoinsWhereItsNodeStands) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->SetDestination(Vector3(0, 0, 20));
  Frames(20);
  // Leaving the crowd happens within the call: the count and velocity are read before another
  // frame runs.
  a->SetEnabled(false);
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_EQ(server->crowdAgentCount(), 0);
  EXPECT_EQ(a->velocity(), Vector3::Zero());
  Vector3 left = Pos(a);
  Frames(30);
  // Compared exactly, because a disabled agent must not write to its node at all.
  EXPECT_EQ(Pos(a), left);
  // Moved by something else while off.
  a->node()->SetPosition(Vector3(6, 0, -4));
  Frames(5);
  EXPECT_EQ(Pos(a), Vector3(6, 0, -4));
  // Rejoining takes the node's present place, (6, 0, -4), and not the one where the agent was
  // switched off.
  a->SetEnabled(true);
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_LT(Flat(Pos(a), Vector3(6, 0, -4)), 0.05f);
  // The old path is gone: it stands until told where to go.
  Frames(30);
  EXPECT_LT(Flat(Pos(a), Vector3(6, 0, -4)), 0.05f);
  // A new destination is needed here, unlike after SetStopped, because disabling drops the path.
  ASSERT_TRUE(a->SetDestination(Vector3(6, 0, 4)));
  RunUntil([&] { return Flat(Pos(a), Vector3(6, 0, 4)) < 0.2f; }, 60 * 5);
  EXPECT_LT(Flat(Pos(a), Vector3(6, 0, 4)), 0.2f);
}

TEST_F(NavTest, DeactivatingTheObjectActsLikeDisabling) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->SetDestination(Vector3(0, 0, 20));
  Frames(10);
  a->object()->SetActive(false);
  EXPECT_EQ(server->crowdAgentCount(), 0);
  Vector3 left = Pos(a);
  Frames(10);
  EXPECT_EQ(Pos(a), left);
  // An inactive agent turns a destination down and reports it by returning false.
  EXPECT_FALSE(a->SetDestination(Vector3(0, 0, 10)));
  a->object()->SetActive(true);
  // Activating the object puts the agent back in the crowd at once, with no frame in between.
  EXPECT_EQ(server->crowdAgentCount(), 1);
}

TEST_F(NavTest, DestroyedAgentIsForgotten) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  // The second agent outlives the first, to show that removing one leaves the other able to plan
  // and walk.
  NavMeshAgent* b = Agent(Vector3(3, 0, 0));
  a->SetDestination(Vector3(0, 0, 20));
  Scene::Destroy(a->object());
  // Two frames pass before the count is read, so removal is not required to happen within Destroy.
  Frames(2);
  EXPECT_EQ(server->crowdAgentCount(), 1);
  b->SetDestination(Vector3(3, 0, 10));
  Frames(30);
  EXPECT_GT(Pos(b).z, 1.0f);
}

TEST_F(NavTest, CrossingAgentsDoNotOverlap) {
  Ground();
  ASSERT_TRUE(Build());
  struct Case {
    Vector3 aFrom, aTo, bFrom, bTo;
  } cases[] = {
      {{-8, 0, 10}, {8, 0, 10}, {8, 0, 10}, {-8, 0, 10}},        // head on
      {{-8, 0, 10}, {8, 0, 10}, {0, 0, 2}, {0, 0, 18}},          // at right angles
      {{-8, 0, 10}, {8, 0, 10.2f}, {8, 0, 10.2f}, {-8, 0, 10}},  // almost head on
  };
  // The cases share one scene, so both agents are destroyed and a frame is run before the next
  // pair starts.
  for (auto& c : cases) {
    NavMeshAgent* a = Agent(c.aFrom, 0.5f, 3.5f, "A");
    NavMeshAgent* b = Agent(c.bFrom, 0.5f, 3.5f, "B");
    a->SetDestination(c.aTo);
    b->SetDestination(c.bTo);
    // Starts far above any distance on this ground, so the first frame's gap replaces it.
    float closest = 1e9f;
    for (int i = 0; i < 60 * 10; i++) {
      Frames(1);
      // The smallest gap over the whole walk is what counts; the agents end far apart whether or
      // not they passed through each other.
      closest = std::min(closest, Flat(Pos(a), Pos(b)));
    }
    // Radii 0.5 each: centres stay about a body apart.
    EXPECT_GT(closest, 0.85f) << ToString(c.aFrom) << " vs " << ToString(c.bFrom);
    EXPECT_LT(Flat(Pos(a), c.aTo), 0.3f);
    EXPECT_LT(Flat(Pos(b), c.bTo), 0.3f);
    Scene::Destroy(a->object());
    Scene::Destroy(b->object());
    Frames(1);
  }
}

TEST_F(NavTest, RebuildAfterAnObstacleAppearsMakesAgentsPathAroundIt) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  // Never given a destination, so the rebuild is also tried on an agent without a path.
  NavMeshAgent* idle = Agent(Vector3(10, 0, 0));
  const Vector3 goal(0, 0, 24);
  a->SetDestination(goal);
  Frames(10);
  Vector3 before = Pos(a);
  const Vector3 wallAt(0, 1, 12), wallSize(16, 2, 1);
  Box(wallAt, wallSize, "Wall");
  // The second build replaces the mesh under a walking agent. Nothing sets the destination again
  // afterwards, so reaching the goal shows that the agent planned anew on the new mesh by itself.
  ASSERT_TRUE(Build());
  // Everyone is still on the (new) mesh, where they stood.
  EXPECT_EQ(server->crowdAgentCount(), 2);
  // No frame has run since `before` was read, so only the rebuild could have shifted the agent.
  EXPECT_LT(Flat(Pos(a), before), 0.05f);
  EXPECT_LT(Flat(Pos(idle), Vector3(10, 0, 0)), 0.05f);
  bool enteredWall = false;
  RunUntil(
      [&] {
        // The wall covers x from -8 to 8 at z = 12, right across the old straight path.
        enteredWall |= InFootprint(Pos(a), wallAt, wallSize, 0.2f);
        return Flat(Pos(a), goal) < 0.2f;
      },
      60 * 20);
  EXPECT_FALSE(enteredWall);
  EXPECT_LT(Flat(Pos(a), goal), 0.2f);
}

TEST_F(NavTest, DestinationOffTheMeshGoesToTheNearestPointOnIt) {
  Ground();
  ASSERT_TRUE(Build());
  // The mesh ends the agent radius, rounded up to whole cells, inside the ground.
  const float rim = std::ceil(Surface()->agentRadius / Surface()->cellSize) * Surface()->cellSize;
  const float cell = Surface()->cellSize;
  // The first two points lie beyond the ground's edges at z = 60 and x = -20 and are pulled in to
  // the rim. The third lies below the ground, so only its height changes.
  struct Case {
    Vector3 asked, expect;
  } cases[] = {
      {{0, 0, 100}, {0, 0, 60 - rim}},
      {{-40, 5, 10}, {-20 + rim, 0, 10}},
      {{3, -20, 8}, {3, 0, 8}},
  };
  for (auto& c : cases) {
    NavMeshAgent* a = Agent(Vector3(0, 0, 20));
    a->SetDestination(c.asked);
    // destination() gives the point on the mesh that was chosen, not the one asked for; the
    // comparison allows for one cell.
    EXPECT_LT(Vector3::Distance(a->destination(), c.expect), cell) << ToString(a->destination());
    int n = 0;
    // Ends on the seventh sample at rest, so the standstill at the start does not count as an
    // arrival.
    RunUntil([&] { return a->velocity().Magnitude() < 1e-3f && n++ > 5; }, 60 * 20);
    // The crowd keeps an agent's body off the mesh's border, so it halts a
    // little short of an edge point.
    EXPECT_LT(Flat(Pos(a), a->destination()), 0.45f) << ToString(c.asked) << " reached " << ToString(Pos(a));
    Scene::Destroy(a->object());
    Frames(1);
  }
}

TEST_F(NavTest, NodeMovedByAScriptTakesTheAgentAlong) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  const Vector3 goal(0, 0, 20);
  a->SetDestination(goal);
  Frames(20);
  // A jump this large must be taken over from the node; otherwise the agent's next step would pull
  // the node back to the old path.
  a->node()->SetPosition(Vector3(10, 0, 30));
  Frames(1);
  // The margin leaves room for the step the agent may take in the same frame.
  EXPECT_LT(Flat(Pos(a), Vector3(10, 0, 30)), 0.3f);
  // The goal set before the jump still holds, and the path to it now starts from the new place.
  RunUntil([&] { return Flat(Pos(a), goal) < 0.2f; }, 60 * 10);
  EXPECT_LT(Flat(Pos(a), goal), 0.2f);
}

TEST_F(NavTest, AgentUnderAMovingParentFollowsIt) {
  Ground();
  ASSERT_TRUE(Build());
  SceneObject* carrier = Scene::CreateObject("Carrier");
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->node()->SetParent(carrier->node(), true);
  for (int i = 1; i <= 30; i++) {
    // The carrier goes 0.2 per frame, from z = 0.2 to z = 6. The agent's node moves only through
    // its parent, so the agent has to accept that motion as its own and not restore its last
    // position.
    carrier->node()->SetPosition(Vector3(0, 0, i * 0.2f));
    Frames(1);
    ASSERT_LT(Flat(Pos(a), Vector3(0, 0, i * 0.2f)), 0.05f) << "frame " << i;
  }
}

TEST_F(NavTest, WarpKeepsTheDestination) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->SetDestination(Vector3(0, 0, 10));
  Frames(5);
  // The point asked for is far off the mesh, yet the warp succeeds: it lands on the nearest edge,
  // close to x = -20, and keeps z = 5.
  ASSERT_TRUE(a->Warp(Vector3(-100, 0, 5)));
  EXPECT_LT(std::fabs(Pos(a).x + 20), 1.0f);
  EXPECT_NEAR(Pos(a).z, 5, 0.05f);
  // Walks to the destination given before the warp, without being told again.
  RunUntil([&] { return Flat(Pos(a), Vector3(0, 0, 10)) < 0.2f; }, 60 * 15);
  EXPECT_LT(Flat(Pos(a), Vector3(0, 0, 10)), 0.2f);
}

TEST_F(NavTest, DestinationSetBeforeAnyMeshIsWalkedOnceOneIsBuilt) {
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  // False means that no path could be started, but the request is remembered: the walk below
  // begins from it once a mesh exists.
  EXPECT_FALSE(a->SetDestination(Vector3(0, 0, 8)));
  Frames(10);
  EXPECT_EQ(Pos(a), Vector3(0, 0, 0));
  Ground();
  // Building the mesh is the only trigger; SetDestination is not called a second time.
  ASSERT_TRUE(Build());
  RunUntil([&] { return Flat(Pos(a), Vector3(0, 0, 8)) < 0.2f; }, 60 * 10);
  EXPECT_LT(Flat(Pos(a), Vector3(0, 0, 8)), 0.2f);
}

TEST_F(NavTest, NothingMovesWhileTimeStands) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  a->SetDestination(Vector3(0, 0, 10));
  Frames(5);
  // A zero scale lets frames run without game time passing, so the agent must hold its exact
  // position while its path stays in place.
  Time::SetTimeScale(0);
  Vector3 held = Pos(a);
  Frames(20);
  EXPECT_EQ(Pos(a), held);
  // The scale is static state, so it has to go back to 1 for this walk to resume and for whatever
  // runs later.
  Time::SetTimeScale(1);
  Frames(5);
  EXPECT_GT(Pos(a).z, held.z);
}

}  // namespace

namespace {

// Renews its agent's destination every frame, as soldiers do.
class Steerer : public Component {
  VOLLEY_COMPONENT(Steerer)
 public:
  NavMeshAgent* agent = nullptr;
  Node* chase = nullptr;  // null: a point 4 ahead toward -z
  // Without a chase node the target is worked out from the agent's present position, so it recedes
  // as the agent walks and is never reached. `agent` must be set before the first frame, since it
  // is used unchecked.
  void EveryFrame() override {
    Vector3 p = agent->node()->position();
    agent->SetDestination(chase ? chase->position() : p + Vector3(0, 0, -1) * 4);
  }
};
VOLLEY_REGISTER(Steerer) {}

TEST_F(NavTest, DestinationRenewedEveryFrameKeepsAnEvenPace) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 50));
  // The Steerer sits on an object of its own and reaches the agent only through the pointer set
  // below.
  auto* s = Scene::CreateObject("Steerer")->AddComponent<Steerer>();
  s->agent = a;
  Frames(60);  // up to speed
  // Sixty frames make one second, so the distance covered in a pass should equal the speed.
  // Replanning that cost the agent its pace would shorten it beyond the 0.15 allowed.
  for (int second = 0; second < 4; second++) {
    float z = Pos(a).z;
    Frames(60);
    EXPECT_NEAR(z - Pos(a).z, a->speed, 0.15f) << "second " << second;
    // The target lies straight toward -z, so any sideways drift comes from the replanning.
    EXPECT_LT(std::fabs(Pos(a).x), 0.05f);
  }
}

TEST_F(NavTest, ChasingAMovingTargetClosesIn) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 30));
  SceneObject* prey = Scene::CreateObject("Prey");
  prey->node()->SetPosition(Vector3(-10, 0, 0));
  auto* s = Scene::CreateObject("Steerer")->AddComponent<Steerer>();
  s->agent = a;
  s->chase = prey->node();
  // The prey covers 20 units in 720 frames, from x = -10 to nearly 10, and its node is moved
  // before the frame in which the agent aims at it.
  for (int i = 0; i < 60 * 12; i++) {
    prey->node()->SetPosition(Vector3(-10 + i * (20.0f / (60 * 12)), 0, 0));  // walks at 1.67 / s
    Frames(1);
  }
  // The agent need not touch the prey, only end within a unit of it after 12 seconds.
  EXPECT_LT(Flat(Pos(a), prey->node()->position()), 1.0f);
}

}  // namespace

namespace {

TEST_F(NavTest, CrowdGrowsForManyAgentsAndWideOnesWithoutLosingAnyone) {
  Ground();
  ASSERT_TRUE(Build());
  std::vector<NavMeshAgent*> agents;
  // Rows of 20 at a spacing of 1.8: i = 45 is column 5 of row 2, at x = -9 and z = 3.6. The last
  // row starts at z = 16.2, so its goals at z = 46.2 are still on the ground.
  for (int i = 0; i < 200; i++) {
    agents.push_back(Agent(Vector3(-18 + (i % 20) * 1.8f, 0, (i / 20) * 1.8f)));
    agents.back()->SetDestination(Pos(agents.back()) + Vector3(0, 0, 30));
  }
  EXPECT_EQ(server->crowdAgentCount(), 200);
  Frames(30);
  // Joins while the others are walking, and with a much larger radius, so the crowd has to make
  // room without dropping their paths.
  NavMeshAgent* wide = Agent(Vector3(0, 0, -10), 1.5f);
  EXPECT_EQ(server->crowdAgentCount(), 201);
  EXPECT_TRUE(wide->isOnNavMesh());
  // Rejoining kept everyone walking.
  int walking = 0;
  // Adds one for each agent moving forward faster than 0.5. Not everyone has to pass, as agents in
  // a crowd may hold one another up.
  for (NavMeshAgent* a : agents) walking += a->velocity().z > 0.5f;
  EXPECT_GT(walking, 150);
  Frames(60 * 12);
  int arrived = 0;
  // Measured by the agent's own remaining distance, which lets it count as arrived up to a unit
  // from its goal.
  for (NavMeshAgent* a : agents) arrived += a->remainingDistance() < 1.0f;
  EXPECT_GT(arrived, 190);
}

}  // namespace

namespace {

TEST_F(NavTest, CopyOfAWalkingAgentWalksOnItsOwn) {
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0), 0.4f, 2.0f);
  a->SetDestination(Vector3(0, 0, 20));
  Frames(30);
  // The copy takes over the settings, as its speed of 2 shows, and joins the crowd as a second
  // agent, but it has no path until it is given one.
  SceneObject* copy = Scene::Instantiate(a->object(), Vector3(8, 0, 0), Quaternion::Identity());
  NavMeshAgent* b = copy->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->speed, 2.0f);
  EXPECT_EQ(server->crowdAgentCount(), 2);
  EXPECT_TRUE(b->isOnNavMesh());
  EXPECT_FALSE(b->hasPath());
  // The copy is sent the opposite way, so a path shared between the two would show in their
  // positions.
  b->SetDestination(Vector3(8, 0, -10));
  Frames(120);
  // The original has walked 150 frames in all, at most 5 units at speed 2; 4.5 leaves room for
  // speeding up.
  EXPECT_GT(Pos(a).z, 4.5f);
  EXPECT_LT(Pos(b).z, -2.0f);
  EXPECT_NEAR(Pos(b).x, 8, 0.1f);
}

}  // namespace

namespace {

// Switches its agent off while being created, as a rider does.
class RidesAlong : public Component {
  VOLLEY_COMPONENT(RidesAlong)
 public:
  // Looks for the agent on its own object, so the agent has to be there already when this runs.
  void Create() override { GetComponent<NavMeshAgent>()->SetEnabled(false); }
};
VOLLEY_REGISTER(RidesAlong) {}

TEST_F(NavTest, AgentSwitchedOffDuringCreationLeavesItsNodeAlone) {
  Ground();
  ASSERT_TRUE(Build());
  SceneObject* mount = Scene::CreateObject("Mount");
  mount->node()->SetPosition(Vector3(2, 0, 5));
  SceneObject* rider = Scene::CreateObject("Rider");
  rider->node()->SetParent(mount->node(), false);
  // The local offset puts the rider 1.5 above the mount, at (2, 1.5, 5) in the world.
  rider->node()->SetLocalPosition(Vector3(0, 1.5f, 0));
  // Added before RidesAlong, whose Create needs to find it.
  rider->AddComponent<NavMeshAgent>();
  rider->AddComponent<RidesAlong>();
  Frames(5);
  // An agent that had joined the mesh even briefly could have pulled the node down to the ground.
  EXPECT_EQ(rider->node()->position(), Vector3(2, 1.5f, 5));
  // Once it is on foot and on again, it stands on the ground.
  rider->node()->SetParent(nullptr, true);
  // Switching on after leaving the mount drops the node from y = 1.5 to the ground beneath it.
  rider->GetComponent<NavMeshAgent>()->SetEnabled(true);
  Frames(1);
  EXPECT_LT(Vector3::Distance(rider->node()->position(), Vector3(2, 0, 5)), 0.05f);
}

}  // namespace

namespace {

// Zero faces +z and 90 faces +x. The result jumps from 180 to -180 behind the back, so two yaws
// have to be compared through DeltaAngle and not by subtraction.
float YawOf(const Node* n) {
  Vector3 f = n->forward();
  return std::atan2(f.x, f.z) * kRad2Deg;
}

// Facing 170 degrees and turning to face -170: both the turn toward a
// point and the turn toward the motion go the 20 degrees across the back,
// at the angular speed, and end on the facing.
TEST_F(NavTest, TurnsGoTheShortWayAcrossTheBackAtTheirAngularSpeed) {
  Ground();
  ASSERT_TRUE(Build());
  const float rate = 90;  // 1.5 degrees a frame
  const Vector3 from(0, 0, 30), ahead(std::sin(-170 * kDeg2Rad), 0, std::cos(-170 * kDeg2Rad));
  // Turning on the spot and turning by walking must give the same result, so both go through the
  // same checks.
  for (bool walking : {false, true}) {
    NavMeshAgent* a = Agent(from, 0.4f, 3.5f, walking ? "Walker" : "Turner");
    a->angularSpeed = rate;
    a->acceleration = 1000;  // at full speed, so moving straight along `ahead`, from the first step
    a->node()->SetRotation(Quaternion::Euler(0, 170, 0));
    Frames(1);
    if (walking) {
      ASSERT_TRUE(a->SetDestination(from + ahead * 20));
    }
    float turned = 0, last = YawOf(a->node());
    int frames = 0;
    while (std::fabs(DeltaAngle(YawOf(a->node()), -170)) > 0.01f && frames < 60) {
      // A standing agent turns only when asked, so this is called once per frame; the walker is
      // turned by its own motion.
      if (!walking) a->TurnToward(from + ahead * 5, Time::deltaTime());
      Frames(1);
      frames++;
      // Signed, so the short way from 170 over 180 to -170 counts as positive steps. A step from
      // 179 to -179.5 gives 1.5, while going the long way round would be negative and fail at
      // once.
      float step = DeltaAngle(last, YawOf(a->node()));
      ASSERT_GT(step, 0) << (walking ? "walking" : "turning") << " frame " << frames << " yaw " << YawOf(a->node());
      ASSERT_LE(step, rate / 60 + 0.01f) << (walking ? "walking" : "turning") << " frame " << frames;
      turned += step;
      last = YawOf(a->node());
    }
    EXPECT_NEAR(turned, 20, 0.05f) << (walking ? "walking" : "turning");
    // Thirteen steps of 1.5 make 19.5 degrees and a last one of 0.5 completes the 20. The final
    // step is cut short, not overshot.
    EXPECT_EQ(frames, 14) << (walking ? "walking" : "turning");
    Scene::Destroy(a->object());
    Frames(1);
  }
}

}  // namespace

namespace {

// On open ground an agent speeds up, walks and brakes at its acceleration:
// it comes to rest at its stopping distance when a trapezoid of speeds
// says it should, and then stays there.
struct ArriveCase {
  const char* name;
  float stopping, acceleration;
  bool renewed = false;  // the destination asked for again every frame, as soldiers do
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ArriveCase& c, std::ostream* os) { *os << c.name; }
class Arrival : public NavTest, public ::testing::WithParamInterface<ArriveCase> {};

TEST_P(Arrival, BrakesOnItsAccelerationAndStaysPutOnceArrived) {
  const ArriveCase& c = GetParam();
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 5));
  a->acceleration = c.acceleration;
  a->stoppingDistance = c.stopping;
  const Vector3 goal(0, 0, 17);
  ASSERT_TRUE(a->SetDestination(goal));
  // The chased node stands still on the goal, so the same destination is requested again and
  // again. This must not disturb the braking or the rest.
  if (c.renewed) {
    auto* s = Scene::CreateObject("Steerer")->AddComponent<Steerer>();
    s->agent = a;
    s->chase = Scene::CreateObject("Goal")->node();
    s->chase->SetPosition(goal);
  }
  int frame = 0;
  float fastest = 0;
  while (frame < 600) {
    Frames(1);
    frame++;
    fastest = std::max(fastest, a->velocity().Magnitude());
    // The agent starts from rest, so a low speed in the first five frames is not taken for an
    // arrival.
    if (frame > 5 && a->velocity().Magnitude() < 1e-3f) break;
  }
  ASSERT_LT(frame, 600) << "never came to rest at " << ToString(Pos(a));
  // Checks both sides: the agent gets up to its speed and does not go beyond it.
  EXPECT_NEAR(fastest, a->speed, 0.01f);
  const float d = Flat(Pos(a), goal);
  EXPECT_LE(d, c.stopping + 0.06f);
  EXPECT_GE(d, c.stopping - 0.1f);
  if (c.stopping > 0) {
    // 12 m: up to speed in v / a, and as long again to brake.
    const float v = a->speed, ideal = (12 - c.stopping) / v + v / c.acceleration;
    // Speeding up and braking each cover v * v / (2 * a), which is where the simple sum comes
    // from. With v = 3.5, a = 4 and a stopping distance of 1.5, it is 10.5 / 3.5 + 3.5 / 4 = 3.875
    // s. The margin of 0.05 s is three frames.
    EXPECT_NEAR(frame / 60.0f, ideal, 0.05f) << "came to rest at frame " << frame;
  }
  // Held for a second: no creeping back, no new plan.
  Vector3 rest = Pos(a);
  for (int i = 1; i <= 60; i++) {
    Frames(1);
    ASSERT_LT(Flat(Pos(a), rest), 0.005f) << i << " frames after arriving";
    ASSERT_LT(a->velocity().Magnitude(), 1e-3f) << i << " frames after arriving";
    ASSERT_NEAR(a->remainingDistance(), d, 0.005f) << i << " frames after arriving";
  }
  // Arriving does not clear the path.
  EXPECT_TRUE(a->hasPath());
}

// Without a stopping distance the crowd's own slow-down near the point
// sets the pace, so only the stopping place is checked there.
INSTANTIATE_TEST_SUITE_P(Cases, Arrival,
                         ::testing::Values(ArriveCase{"OnThePoint", 0, 4}, ArriveCase{"Short", 1.5f, 4},
                                           ArriveCase{"ShortQuick", 1.5f, 20},
                                           ArriveCase{"OnThePointRenewed", 0, 4, true},
                                           ArriveCase{"ShortRenewed", 1.5f, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A walking agent whose node is nudged sideways by a script: past the
// resync distance it walks on from the nudged place, within it from its own.
class Nudged : public NavTest, public ::testing::WithParamInterface<float> {};

TEST_P(Nudged, WalksOnFromTheNodeOnlyPastTheResyncDistance) {
  const float nudge = GetParam();
  Ground();
  ASSERT_TRUE(Build());
  NavMeshAgent* a = Agent(Vector3(0, 0, 0));
  ASSERT_TRUE(a->SetDestination(Vector3(0, 0, 30)));
  Frames(20);
  // The walk must still be on x = 0, or the offset measured after the nudge would not be the nudge
  // alone.
  ASSERT_LT(std::fabs(Pos(a).x), 1e-4f);
  a->node()->SetPosition(Pos(a) + Vector3(nudge, 0, 0));
  Frames(20);
  // Strictly greater: a nudge of exactly the resync distance is expected to be dropped.
  const float expect = nudge > NavMeshAgent::kResyncDistance ? nudge : 0;
  // The tolerance is smaller than the smallest nudge, 0.005, so keeping the nudge and dropping it
  // cannot be mistaken for each other.
  EXPECT_NEAR(Pos(a).x, expect, 0.002f) << "nudged by " << nudge;
  // Still close to full pace, so taking over the node's place did not make the agent start again
  // from a standstill.
  EXPECT_GT(a->velocity().z, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Distances, Nudged, ::testing::Values(0.005f, 0.009f, 0.011f, 0.02f));

}  // namespace

}  // namespace volley
