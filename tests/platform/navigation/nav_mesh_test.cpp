// The Recast build and Detour queries on plain triangle lists.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/navigation/nav_mesh.h"

namespace volley {

namespace {

// Recast erodes by the agent radius rounded up to whole cells.
float Rim(const NavBuildSettings& s = {}) { return std::ceil(s.agentRadius / s.cellSize) * s.cellSize; }

// Centred on z = 20, so by default it covers x from -20 to 20 and z from -20 to 60 at height 0.
// The expected points and bounds below rely on these edges.
NavGeometry Field(float sx = 40, float sz = 80) {
  NavGeometry g;
  g.AddQuad(Matrix4{}, Vector3(0, 0, 20), Vector2(sx, sz));
  return g;
}

// Moves without turning or scaling, so box sizes stay in world units.
Matrix4 At(Vector3 p) { return Matrix4::TRS(p, Quaternion::Identity(), Vector3::One()); }

TEST(NavMesh, FlatFieldIsWalkableExceptARimOfTheAgentRadius) {
  NavBuildSettings s;
  std::string why;
  auto mesh = NavMeshData::Build(Field(), s, &why);
  ASSERT_TRUE(mesh) << why;
  float expected = (40 - 2 * Rim(s)) * (80 - 2 * Rim(s));
  // Both sides of the field lose a rim, hence twice the rim per dimension; 2 percent covers the
  // rounding to cells.
  EXPECT_NEAR(mesh->walkableArea(), expected, expected * 0.02f);
  EXPECT_NEAR(mesh->bounds().min().x, -20 + Rim(s), 1.5f * s.cellSize);
  EXPECT_NEAR(mesh->bounds().max().z, 60 - Rim(s), 1.5f * s.cellSize);
  EXPECT_NEAR(mesh->bounds().min().y, 0, 0.05f);
}

// Building the same field again (a level loaded a second time) gives the
// same mesh as the first build, standing on its own; a different field in
// between, or other settings, get their own.
TEST(NavMesh, SameFieldBuiltAgainIsTheSameMeshOnItsOwn) {
  NavGeometry blockedField = Field();
  blockedField.AddBox(At(Vector3(0, 1, 20)), Vector3::Zero(), Vector3(6, 2, 4));
  NavBuildSettings s;
  auto first = NavMeshData::Build(blockedField, s);
  // Two other builds come between the first and the repeat, so the repeat cannot pass merely by
  // matching the latest one. One differs in geometry, the other only in settings.
  auto open = NavMeshData::Build(Field(), s);
  NavBuildSettings wide = s;
  wide.agentRadius = 1.2f;
  auto wider = NavMeshData::Build(Field(), wide);
  auto again = NavMeshData::Build(blockedField, s);
  ASSERT_TRUE(first && open && wider && again);
  EXPECT_GT(open->walkableArea(), first->walkableArea() + 20);
  EXPECT_LT(wider->walkableArea(), open->walkableArea() - 20);
  // Exact equality is intended here, for the area too: the same input must give the same mesh, not
  // a similar one.
  EXPECT_EQ(again->polygonCount(), first->polygonCount());
  EXPECT_EQ(again->walkableArea(), first->walkableArea());
  Vector3 p1, p2;
  ASSERT_TRUE(first->NearestPoint(Vector3(0, 0, 20), p1));
  // Releasing the first mesh before querying the second shows that the second does not lean on the
  // first one's data.
  first.reset();
  ASSERT_TRUE(again->NearestPoint(Vector3(0, 0, 20), p2));
  EXPECT_EQ(p1, p2);
  // Builds again after the first owner is gone, which must still work.
  auto thirdTime = NavMeshData::Build(blockedField, s);
  ASSERT_TRUE(thirdTime);
  EXPECT_EQ(thirdTime->walkableArea(), again->walkableArea());
}

TEST(NavMesh, BoxOnTheFieldCutsAHoleOfItsFootprintPlusRadius) {
  NavGeometry g = Field();
  g.AddBox(At(Vector3(0, 1, 20)), Vector3::Zero(), Vector3(6, 2, 4));
  NavBuildSettings s;
  auto open = NavMeshData::Build(Field(), s);
  auto blocked = NavMeshData::Build(g, s);
  ASSERT_TRUE(open && blocked);
  // The footprint grown by the radius is lost; the roof, shrunk by it, is gained.
  float hole = (6 + 2 * s.agentRadius) * (4 + 2 * s.agentRadius);
  // With a radius of 0.4 the hole is 6.8 * 4.8 = 32.64 and the roof 5.2 * 3.2 = 16.64, so the loss
  // must lie between 15 and 32.64.
  float roof = (6 - 2 * s.agentRadius) * (4 - 2 * s.agentRadius);
  float lost = open->walkableArea() - blocked->walkableArea();
  EXPECT_GT(lost, hole - roof - 1);
  EXPECT_LT(lost, hole);
  Vector3 p;
  // The middle of the box's footprint is not walkable ground; the nearest
  // walkable point is on its rim or its roof, never inside the box.
  ASSERT_TRUE(blocked->NearestPoint(Vector3(0, 0, 20), p));
  // The roof is at y = 2 and the field at 0, so 1.5 separates them.
  bool onRoof = p.y > 1.5f;
  // The box covers x from -3 to 3 and z from 18 to 22.
  bool outside = std::fabs(p.x) >= 3 || std::fabs(p.z - 20) >= 2;
  EXPECT_TRUE(onRoof || outside) << ToString(p);
}

// One input that Build must turn down; `says` is a piece of text that the reason has to contain.
struct Refusal {
  const char* name;
  NavGeometry geometry;
  NavBuildSettings settings;
  const char* says;
};

// Starts from the defaults and changes only what `edit` touches, so a refusal can be traced to
// that one setting.
NavBuildSettings With(void (*edit)(NavBuildSettings&)) {
  NavBuildSettings s;
  edit(s);
  return s;
}

NavGeometry Wall() {
  NavGeometry g;  // vertical: no walkable slope
  g.AddTriangle(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0));
  g.AddTriangle(Vector3(0, 0, 0), Vector3(10, 10, 0), Vector3(0, 10, 0));
  return g;
}

NavGeometry Downward() {
  NavGeometry g;  // facing down
  // The winding decides the side: the edges (10, 0, 0) and (10, 0, 10) have the cross product (0,
  // -100, 0), which points down.
  g.AddTriangle(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 10));
  return g;
}

NavGeometry Sliver() {
  NavGeometry g;  // narrower than the agent
  // Erosion takes the agent radius off both long sides, which leaves nothing of a width of 0.5.
  g.AddQuad(Matrix4{}, Vector3::Zero(), Vector2(0.5f, 20));
  return g;
}

NavGeometry BadIndex() {
  NavGeometry g = Field();
  // Three indices are added so that the list still consists of whole triangles; only the 999,
  // beyond the last vertex, is wrong.
  g.indices.push_back(999);
  g.indices.push_back(0);
  g.indices.push_back(1);
  return g;
}

NavGeometry NotANumber() {
  NavGeometry g = Field();
  // A single bad coordinate is enough to have the whole geometry refused.
  g.vertices[0].x = std::nanf("");
  return g;
}

TEST(NavMesh, RefusesWhatCannotBeWalkedAndSaysWhy) {
  const Refusal cases[] = {
      {"nothing", NavGeometry{}, NavBuildSettings{}, "no geometry"},
      {"wall", Wall(), NavBuildSettings{}, "no walkable area"},
      {"facing down", Downward(), NavBuildSettings{}, "no walkable area"},
      {"sliver", Sliver(), NavBuildSettings{}, "no walkable area"},
      {"zero cell", Field(), With([](NavBuildSettings& s) { s.cellSize = 0; }), "cellSize"},
      {"flat cell height", Field(), With([](NavBuildSettings& s) { s.cellHeight = -1; }), "cellHeight"},
      {"slope 90", Field(), With([](NavBuildSettings& s) { s.agentMaxSlope = 90; }), "agentMaxSlope"},
      {"negative radius", Field(), With([](NavBuildSettings& s) { s.agentRadius = -0.1f; }), "agentRadius"},
      {"grid too large", Field(), With([](NavBuildSettings& s) { s.cellSize = 0.001f; }), "cells"},
      {"index out of range", BadIndex(), NavBuildSettings{}, "index"},
      {"not a number", NotANumber(), NavBuildSettings{}, "finite"},
  };
  // A refusal has two halves: no mesh is returned, and the reason names the cause. The grid case,
  // for example, would need 40000 by 80000 cells.
  for (const Refusal& c : cases) {
    std::string why;
    auto mesh = NavMeshData::Build(c.geometry, c.settings, &why);
    EXPECT_FALSE(mesh) << c.name;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
  }
}

TEST(NavMesh, SteepRampIsRefusedButAGentleOneIsWalked) {
  for (float degrees : {20.0f, 60.0f}) {
    NavGeometry g;
    // Over a run of 10, 20 degrees rise 3.64 and 60 degrees rise 17.3.
    float rise = std::tan(degrees * 3.14159265f / 180) * 10;
    g.AddTriangle(Vector3(0, 0, 0), Vector3(0, rise, 10), Vector3(10, rise, 10));
    g.AddTriangle(Vector3(0, 0, 0), Vector3(10, rise, 10), Vector3(10, 0, 0));
    std::string why;
    auto mesh = NavMeshData::Build(g, NavBuildSettings{}, &why);
    // The 45 only tells the two cases apart: the gentle ramp must build and the steep one must
    // not.
    EXPECT_EQ(mesh != nullptr, degrees < 45) << degrees << " degrees: " << why;
  }
}

TEST(NavMesh, NearestPointOfFarPointsLiesOnTheMeshEdge) {
  auto mesh = NavMeshData::Build(Field(), NavBuildSettings{});
  ASSERT_TRUE(mesh);
  struct Case {
    Vector3 from;
    Vector3 expect;
  } cases[] = {
      {{0, 0, 100}, {0, 0, 60 - Rim()}},
      {{0, 30, 20}, {0, 0, 20}},
      {{-500, -3, 0}, {-20 + Rim(), 0, 0}},
      {{5, 0, 5}, {5, 0, 5}},
  };
  // Horizontal results may be off by a cell, as the mesh edge follows the grid; the height is held
  // to 0.05.
  const float cell = NavBuildSettings{}.cellSize;
  for (auto& c : cases) {
    Vector3 p;
    ASSERT_TRUE(mesh->NearestPoint(c.from, p)) << ToString(c.from);
    EXPECT_NEAR(p.x, c.expect.x, cell) << ToString(c.from);
    EXPECT_NEAR(p.y, c.expect.y, 0.05f) << ToString(c.from);
    EXPECT_NEAR(p.z, c.expect.z, cell) << ToString(c.from);
  }
  Vector3 p;
  // The limit counts from the query point: z = 100 is over 40 from the mesh edge, while z = 62 is
  // only 2 plus the rim away.
  EXPECT_FALSE(mesh->SamplePosition(Vector3(0, 0, 100), 5, p));
  EXPECT_TRUE(mesh->SamplePosition(Vector3(0, 0, 62), 5, p));
}

TEST(NavMesh, PathBendsAroundAWall) {
  NavGeometry g = Field();
  // The wall covers x from -8 to 8 at z = 20, right across the straight line between the two ends.
  g.AddBox(At(Vector3(0, 1, 20)), Vector3::Zero(), Vector3(16, 2, 1));
  auto mesh = NavMeshData::Build(g, NavBuildSettings{});
  ASSERT_TRUE(mesh);
  bool complete = false;
  auto path = mesh->FindPath(Vector3(0, 0, 10), Vector3(0, 0, 30), &complete);
  ASSERT_GE(path.size(), 3u);
  EXPECT_TRUE(complete);
  float length = 0;
  for (size_t i = 1; i < path.size(); i++) {
    length += Vector3::Distance(path[i - 1], path[i]);
    // Crossing z = 20 only beyond the wall's ends.
    if ((path[i - 1].z - 20) * (path[i].z - 20) < 0) {
      // Share of the segment at which it meets z = 20, used to interpolate x there. From z = 18 to
      // z = 22 it is 0.5, so x is the mean of both ends. The sign test above rules out a zero
      // divisor.
      float t = (20 - path[i - 1].z) / (path[i].z - path[i - 1].z);
      EXPECT_GE(std::fabs(path[i - 1].x + t * (path[i].x - path[i - 1].x)), 8.0f);
    }
  }
  // The shortest way touches a wall end: two legs of sqrt(8 * 8 + 10 * 10) = 12.81, so 25.61 less
  // the tolerance.
  EXPECT_GT(length, 2 * std::sqrt(8.0f * 8 + 10 * 10) - 0.5f);
}

TEST(NavMesh, PathToAnUnreachableIslandIsMarkedIncomplete) {
  // The field covers x from -5 to 5 and the island x from 25 to 35, with nothing between them.
  NavGeometry g = Field(10, 10);
  g.AddQuad(At(Vector3(30, 0, 0)), Vector3::Zero(), Vector2(10, 10));
  auto mesh = NavMeshData::Build(g, NavBuildSettings{});
  ASSERT_TRUE(mesh);
  // Starts as true so that the check passes only if FindPath writes false.
  bool complete = true;
  auto path = mesh->FindPath(Vector3(0, 0, 20), Vector3(30, 0, 0), &complete);
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(complete);
  // The path still leads somewhere, but it ends on the field, whose edge is at x = 5.
  EXPECT_LT(path.back().x, 5.1f);
}

}  // namespace

namespace {

TEST(NavMesh, LargeFieldIsOneConnectedWalkWithNoSeams) {
  NavGeometry g;
  g.AddQuad(Matrix4{}, Vector3::Zero(), Vector2(100, 100));
  NavBuildSettings s;
  auto mesh = NavMeshData::Build(g, s);
  ASSERT_TRUE(mesh);
  // One cell inside the eroded border, so the end points lie on the mesh itself and are not moved
  // to it.
  float edge = 50 - Rim(s) - s.cellSize;
  struct Case {
    Vector3 from, to;
  } cases[] = {
      {{-edge, 0, -edge}, {edge, 0, edge}},
      {{-edge, 0, 0}, {edge, 0, 0}},
      {{0, 0, -edge}, {0.5f, 0, edge}},
  };
  for (auto& c : cases) {
    bool complete = false;
    auto path = mesh->FindPath(c.from, c.to, &complete);
    ASSERT_GE(path.size(), 2u);
    EXPECT_TRUE(complete);
    float length = 0;
    // Detours at a seam would add up here and exceed the 0.3 allowed.
    for (size_t i = 1; i < path.size(); i++) length += Vector3::Distance(path[i - 1], path[i]);
    // Open ground: the path is the straight line, whatever tiles it crosses.
    EXPECT_NEAR(length, Vector3::Distance(c.from, c.to), 0.3f) << ToString(c.from) << " -> " << ToString(c.to);
  }
  // Strips missing or counted twice between tiles would show as a difference in area.
  float expected = (100 - 2 * Rim(s)) * (100 - 2 * Rim(s));
  EXPECT_NEAR(mesh->walkableArea(), expected, expected * 0.02f);
}

}  // namespace

}  // namespace volley
