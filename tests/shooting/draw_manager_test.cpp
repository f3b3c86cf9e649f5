/*
 * Follows a finger stroke from screen to volley: pointer positions become points on the ground,
 * the points form the visible line, and on release they are resampled at unit spacing and handed
 * out as targets. The first two suites check the plane intersection and the resampling as plain
 * functions, without a scene. The rest drive real presses, moves and releases, then compare the
 * line, the draw list and the traced events. The draw list changes meaning on release: raw points
 * before, resampled path after.
 */
#include <gtest/gtest.h>

#include "platform/render/line_renderer.h"
#include "shooting_fixture.h"
#include "util/a.h"

namespace volley {

namespace {

struct PlaneCase {
  const char* name;
  Vector3 center, normal, origin, direction, expected;
};

class PlaneMeet : public ::testing::TestWithParam<PlaneCase> {};

// The manager is built bare, since the intersection depends only on its four arguments.
TEST_P(PlaneMeet, MeetsWhereTheLineCrosses) {
  const PlaneCase& c = GetParam();
  DrawManager dm;
  Vector3 got = dm.ScreenPointOnWolrdPlane(c.center, c.normal, c.origin, c.direction);
  EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.name;
  EXPECT_NEAR(got.y, c.expected.y, 1e-4f) << c.name;
  EXPECT_NEAR(got.z, c.expected.z, 1e-4f) << c.name;
}

// In slanted_ray the origin is 19.95 above the plane and each step falls 2, so 9.975 steps give x
// = 3 + 9.975 and z = -5 + 39.9. With long_normal the divisor doubles, the steps halve to 4.9875,
// and the result stops short of the plane at y = 10.025.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneMeet,
    ::testing::Values(
        PlaneCase{"straight_down", {1, 0.05f, 1}, {0, 1, 0}, {0, 10, 0}, {0, -1, 0}, {0, 0.05f, 0}},
        PlaneCase{"slanted_ray", {1, 0.05f, 1}, {0, 1, 0}, {3, 20, -5}, {1, -2, 4}, {12.975f, 0.05f, 34.9f}},
        // The plane's own x and z do not move the result.
        PlaneCase{"far_plane_point", {100, 0.05f, -40}, {0, 1, 0}, {3, 20, -5}, {1, -2, 4}, {12.975f, 0.05f, 34.9f}},
        // From below the plane the distance is negative and the step still lands on it.
        PlaneCase{"from_below", {0, 0.05f, 0}, {0, 1, 0}, {2, -3.95f, 1}, {0, 2, 0}, {2, 0.05f, 1}},
        PlaneCase{"wall", {0, 0, 0}, {0, 0, 1}, {1, 2, -5}, {0, 0, 2}, {1, 2, 0}},
        // The step divides by the normal as given: a longer normal shortens it.
        PlaneCase{"long_normal", {1, 0.05f, 1}, {0, 2, 0}, {3, 20, -5}, {1, -2, 4}, {7.9875f, 10.025f, 14.95f}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResampleCase {
  const char* name;
  std::vector<Vector3> input;
  std::vector<Vector3> expected;
};

class Resample : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resample, StepsOneUnitAlongStraightChords) {
  const ResampleCase& c = GetParam();
  std::vector<Vector3> got = A::PntsSameDisBetPnts(c.input, 1);
  // Must stop the test on a mismatch, because the loop indexes the expected list by the size of
  // the result.
  ASSERT_EQ(got.size(), c.expected.size()) << c.name;
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-5f) << c.name << " point " << i;
    EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-5f) << c.name << " point " << i;
    EXPECT_NEAR(got[i].z, c.expected[i].z, 1e-5f) << c.name << " point " << i;
  }
}

// Height of the plane that strokes are drawn on, just above the ground.
constexpr float Y = 0.05f;
// The first and last points are kept, so the final gap may be shorter than one unit, as from 3 to
// 3.5. A length that divides evenly gets no doubled end, yet a lone point comes out twice. In the
// straight drag, 0.4 and 0.9 lie within a unit of the start and are passed over; the step heads
// for 1.5 and stops at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resample,
    ::testing::Values(
        ResampleCase{
            "three_and_a_half", {{0, Y, 0}, {0, Y, 3.5f}}, {{0, Y, 0}, {0, Y, 1}, {0, Y, 2}, {0, Y, 3}, {0, Y, 3.5f}}},
        ResampleCase{"exactly_three", {{0, Y, 0}, {3, Y, 0}}, {{0, Y, 0}, {1, Y, 0}, {2, Y, 0}, {3, Y, 0}}},
        ResampleCase{"one_point", {{2, Y, 5}}, {{2, Y, 5}, {2, Y, 5}}},
        ResampleCase{"same_point_twice", {{2, Y, 5}, {2, Y, 5}}, {{2, Y, 5}, {2, Y, 5}}},
        ResampleCase{"straight_drag_of_many_points",
                     {{0, Y, 0}, {0, Y, 0.4f}, {0, Y, 0.9f}, {0, Y, 1.5f}, {0, Y, 2.2f}, {0, Y, 3}},
                     {{0, Y, 0}, {0, Y, 1}, {0, Y, 2}, {0, Y, 3}}},
        // A bend tighter than a unit is cut: the cursor heads for the far point.
        ResampleCase{
            "tight_zigzag", {{0, Y, 0}, {0.5f, Y, 0.5f}, {0, Y, 3}}, {{0, Y, 0}, {0, Y, 1}, {0, Y, 2}, {0, Y, 3}}},
        ResampleCase{
            "resting_finger", {{0, Y, 0}, {0, Y, 2}, {0, Y, 2}, {0, Y, 2}}, {{0, Y, 0}, {0, Y, 1}, {0, Y, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

class DrawTest : public ShootingTest {
 protected:
  void SetUp() override {
    ShootingTest::SetUp();
    LaunchAndPlay();
  }
  LineRenderer* Line() { return DM()->line(); }
  // Copies the points out, so a test can compare them with the line after later input.
  std::vector<Vector3> LinePoints() {
    std::vector<Vector3> out;
    for (int i = 0; i < Line()->positionCount(); i++) out.push_back(Line()->GetPosition(i));
    return out;
  }
  // Press away from the path, then visit each world point for one frame, then lift.
  void DrawThrough(const std::vector<Vector3>& pts) {
    // The offset is about 57 pixels, well out of the press disc, so the first path point is
    // recorded as well.
    Press(ScreenOf(pts.front()) + Vector2{40, -40});
    for (Vector3 p : pts) MoveHeld(ScreenOf(p));
    // Lifts where the finger already is, so the release brings in no new position.
    Release(ScreenOf(pts.back()));
  }
};

TEST_F(DrawTest, TapClearsTheLineAndFiresNothing) {
  PlaceArcher({0, 0, 0}, "A0");
  DrawThrough({{0, Y, 8}, {0, Y, 11}});
  ASSERT_GT(Line()->positionCount(), 0);
  // The first stroke fired once; the taps below are measured against this count.
  size_t fires = TraceEvents("fire").size();
  ASSERT_EQ(fires, 1u);

  // Wiggles of 0, about 1.8 and exactly 2 pixels must still pass for a tap.
  for (Vector2 wiggle : {Vector2{0, 0}, Vector2{1.5f, 1}, Vector2{2, 0}}) {
    Vector2 at{500, 700};
    Press(at);
    MoveHeld(at + wiggle, 3);
    Release(at + wiggle);
    EXPECT_EQ(Line()->positionCount(), 0);
    EXPECT_TRUE(DM()->drawList.empty());
  }
  EXPECT_EQ(TraceEvents("fire").size(), fires);
  EXPECT_EQ(TraceEvents("volley").size(), 1u);
}

// Points are added per frame and not per distance moved, so a finger at rest keeps filling the
// list until the cap of 80.
TEST_F(DrawTest, RestingFingerAddsOnePointPerFrameUntilEighty) {
  Vector2 start{540, 800}, rest{600, 900};
  Press(start);
  EXPECT_EQ(Line()->positionCount(), 0);  // the press frame is still inside the disc
  for (int k = 1; k <= 85; k++) {
    MoveHeld(rest);
    // Frame 80 adds the last point; frames 81 to 85 run past the cap and must leave both the line
    // and the list at 80.
    ASSERT_EQ(Line()->positionCount(), std::min(k, 80)) << "frame " << k;
    ASSERT_EQ(DM()->drawList.size(), static_cast<size_t>(std::min(k, 80)));
  }
  // Moving far away with a full list must neither add points nor replace old ones.
  MoveHeld({200, 1500}, 5);
  std::vector<Vector3> pts = LinePoints();
  ASSERT_EQ(pts.size(), 80u);
  for (size_t i = 0; i < pts.size(); i++) {
    EXPECT_EQ(pts[i], pts[0]) << i;
    EXPECT_EQ(DM()->drawList[i], pts[i]) << i;
  }
  Release({200, 1500});
  // The volley is recorded even though no archer was placed.
  EXPECT_EQ(TraceEvents("volley").size(), 1u);
  // The drawn line stays; the list now holds the resampled path.
  EXPECT_EQ(Line()->positionCount(), 80);
  // Eighty equal points have no length, so resampling leaves just the start and the end.
  EXPECT_EQ(DM()->drawList.size(), 2u);
}

TEST_F(DrawTest, EveryPointLiesOnTheGroundUnderThePointer) {
  std::vector<Vector2> path = {{300, 500}, {340, 620}, {420, 800}, {560, 1000}, {700, 1150}, {900, 1300}, {1000, 1600}};
  // About 28 pixels from the first path point, outside the press disc, so the list gets one entry
  // per path position.
  Press({280, 480});
  for (Vector2 p : path) MoveHeld(p);
  ASSERT_EQ(DM()->drawList.size(), path.size());
  for (size_t i = 0; i < path.size(); i++) {
    Vector3 q = DM()->drawList[i];
    EXPECT_NEAR(q.y, 0.05f, 1e-4f) << i;
    // Projecting the ground point back must give the pointer position it came from, within a
    // twentieth of a pixel.
    Vector2 back = ScreenOf(q);
    EXPECT_NEAR(back.x, path[i].x, 0.05f) << i;
    EXPECT_NEAR(back.y, path[i].y, 0.05f) << i;
  }
  // Farther up the screen is farther down the field.
  EXPECT_GT(DM()->drawList.back().z, DM()->drawList.front().z + 10);
}

TEST_F(DrawTest, ReturningIntoThePressDiscStopsAdding) {
  Vector2 start{540, 800};
  Press(start);
  MoveHeld({560, 820}, 3);
  EXPECT_EQ(DM()->drawList.size(), 3u);
  // About 1.4 pixels from the press, so these four frames count as inside the disc. The three
  // points already drawn stay, and leaving again appends to them.
  MoveHeld(start + Vector2{1, 1}, 4);
  EXPECT_EQ(DM()->drawList.size(), 3u);
  MoveHeld({560, 820}, 2);
  EXPECT_EQ(DM()->drawList.size(), 5u);
}

class DrawOutsidePlay : public DrawTest, public ::testing::WithParamInterface<GameState> {};

TEST_P(DrawOutsidePlay, ChangesNothingAndKeepsTheLastLine) {
  PlaceArcher({0, 0, 0}, "A0");
  DrawThrough({{0, Y, 8}, {0, Y, 11}});
  // Copies of the line and the list made in play; the input that follows must not change either.
  std::vector<Vector3> shown = LinePoints();
  std::vector<Vector3> list = DM()->drawList;
  ASSERT_FALSE(shown.empty());
  // Switched after the first stroke, so there is an old line that could wrongly be cleared or
  // overwritten.
  GameController::State = GetParam();
  DrawThrough({{-4, Y, 15}, {4, Y, 20}});
  // A tap clears the line during play, so it is tried here as well as a stroke.
  Press({500, 700});
  Release({500, 700});
  EXPECT_EQ(LinePoints(), shown);
  EXPECT_EQ(DM()->drawList, list);
  EXPECT_EQ(TraceEvents("volley").size(), 1u);
  EXPECT_EQ(TraceEvents("fire").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, DrawOutsidePlay, ::testing::Values(GameState::COMPLETE, GameState::GAMEOVER));

struct VolleyCase {
  const char* name;
  int archers;
  std::vector<Vector3> path;  // world points the finger visits
  size_t points;              // after resampling
};

class Volley : public DrawTest, public ::testing::WithParamInterface<VolleyCase> {};

// With more archers than points the targets wrap round: for eight archers and three points,
// archers 0, 3 and 6 share point 0 and archer 7 gets point 1. With fewer archers the later points
// go unused.
TEST_P(Volley, ArcherIAimsAtPointIModuloTheCount) {
  const VolleyCase& c = GetParam();
  for (int i = 0; i < c.archers; i++) PlaceArcher({-6 + 1.2f * static_cast<float>(i), 0, 0}, "A" + std::to_string(i));
  DrawThrough(c.path);
  const std::vector<Vector3>& pts = DM()->drawList;
  ASSERT_EQ(pts.size(), c.points);
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), static_cast<size_t>(c.archers));
  for (int i = 0; i < c.archers; i++) {
    EXPECT_EQ(fires[static_cast<size_t>(i)]["unit"], "A" + std::to_string(i));
    EXPECT_EQ(JsonVec(fires[static_cast<size_t>(i)]["target"]), pts[static_cast<size_t>(i) % pts.size()])
        << "archer " << i;
  }
  // Leaves out the last gap, which may be shorter than 1. Writing k + 2 < size also avoids the
  // unsigned wrap that size - 2 would give on a list of fewer than two points.
  for (size_t k = 0; k + 2 < pts.size(); k++) EXPECT_NEAR(Vector3::Distance(pts[k], pts[k + 1]), 1, 1e-4f);
}

// The 3.5 path gives 0, 1, 2, 3 and 3.5, so five points; the 8.5 path gives nine whole steps from
// 0 to 8 plus its end, so ten.
INSTANTIATE_TEST_SUITE_P(Cases, Volley,
                         ::testing::Values(VolleyCase{"three_and_a_half_apart", 5, {{0, Y, 10}, {0, Y, 13.5f}}, 5},
                                           VolleyCase{"one_point_five_archers", 5, {{1, Y, 12}}, 2},
                                           VolleyCase{"eight_archers_three_points", 8, {{-1, Y, 12}, {0.5f, Y, 12}}, 3},
                                           VolleyCase{"three_archers_ten_points", 3, {{-4, Y, 12}, {4.5f, Y, 12}}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, ADeadArcherLeavesTheNextVolleyToTheOthers) {
  Player* a0 = PlaceArcher({-1, 0, 0}, "A0");
  PlaceArcher({0, 0, 0}, "A1");
  PlaceArcher({1, 0, 0}, "A2");
  // Targets go by place among the living, so A1 moves up to point 0 and no point is spent on the
  // dead archer.
  a0->Dead();
  DrawThrough({{-2, Y, 12}, {2, Y, 12}});
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_EQ(fires[0]["unit"], "A1");
  EXPECT_EQ(JsonVec(fires[0]["target"]), DM()->drawList[0]);
  EXPECT_EQ(fires[1]["unit"], "A2");
  EXPECT_EQ(JsonVec(fires[1]["target"]), DM()->drawList[1]);
}

}  // namespace

}  // namespace volley
