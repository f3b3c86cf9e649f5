/*
 * Checks how a finger stroke becomes a path on the ground and then a volley, from bare geometry up
 * to whole strokes. The first suites call the ray-plane step and the resampler directly. The later
 * ones build on DrawTest, which loads the field, starts play and feeds the pointer frame by frame.
 * While the finger is held, drawList and the line carry the raw points. After the lift drawList
 * holds the resampled path the archers aim at, while the line keeps what was drawn, so raw points
 * in drawList must be read before Release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST_P(PlaneMeet, MeetsWhereTheLineCrosses) {
  const PlaneCase& c = GetParam();
  DrawManager dm;
  Vector3 got = dm.ScreenPointOnWolrdPlane(c.center, c.normal, c.origin, c.direction);
  EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.name;
  EXPECT_NEAR(got.y, c.expected.y, 1e-4f) << c.name;
  EXPECT_NEAR(got.z, c.expected.z, 1e-4f) << c.name;
}

// In long_normal the drop is still 19.95 but the divisor becomes 2 * 2 = 4, so only 4.9875 steps
// are taken and the result stops at y = 20 - 9.975 = 10.025, above the plane. A caller that wants
// a point on the plane has to pass a unit normal.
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

// An expected path begins at the first input point and ends at the last one, so its final gap may
// be shorter than the unit step.
struct ResampleCase {
  const char* name;
  std::vector<Vector3> input;
  std::vector<Vector3> expected;
};

class Resample : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resample, StepsOneUnitAlongStraightChords) {
  const ResampleCase& c = GetParam();
  std::vector<Vector3> got = A::PntsSameDisBetPnts(c.input, 1);
  // The sizes have to match before the loop, which indexes the expected points by the result's
  // length.
  ASSERT_EQ(got.size(), c.expected.size()) << c.name;
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-5f) << c.name << " point " << i;
    EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-5f) << c.name << " point " << i;
    EXPECT_NEAR(got[i].z, c.expected[i].z, 1e-5f) << c.name << " point " << i;
  }
}

// The height of the drawing plane, shared by the world points in the rest of the tests.
constexpr float Y = 0.05f;
// A length that is a whole number of units does not get its end twice: exactly_three gives 4
// points, not 5. A path without length still gives two, its start and its end. In tight_zigzag the
// middle point is only about 0.71 from the start, under one unit, so it is passed over and the
// walk goes straight towards z = 3.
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
        ResampleCase{"resting_finger", {{0, Y, 0}, {0, Y, 2}, {0, Y, 2}, {0, Y, 2}}, {{0, Y, 0}, {0, Y, 1}, {0, Y, 2}}},
        // A unit step is below a float's resolution this far out: the walk gives up, not loops.
        ResampleCase{
            "step_below_resolution", {{0, Y, 1e8f}, {0, Y, 1.0000001e8f}}, {{0, Y, 1e8f}, {0, Y, 1.0000001e8f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Huge, infinite and NaN coordinates must neither run the walk on without end nor lose the
// stroke's last point. The 5000 unit path at the end also fixes a lower bound for the cap: its
// 5001 points have to fit.
TEST(ResampleCap, NoPathHoldsMoreThanItsCap) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<Vector3>> inputs = {
      {{0, Y, 0}, {0, Y, 2.4e8f}},                   // the top row's point before it was kept on the field
      {{0, Y, 0}, {0, Y, 20000}},                    // long but every step moves
      {{-5e6f, Y, 0}, {5e6f, Y, 0}, {-5e6f, Y, 0}},  // far corners, back and forth
      {{0, Y, 0}, {0, Y, inf}, {0, Y, 3}},
      {{0, Y, 0}, {std::nanf(""), Y, 0}, {0, Y, 3}},
  };
  for (size_t i = 0; i < inputs.size(); i++) {
    std::vector<Vector3> out = A::PntsSameDisBetPnts(inputs[i], 1);
    EXPECT_LE(out.size(), A::kMaxPathPoints) << "input " << i;
    // Two points are the least a path may have, and checking it here keeps back() below from
    // reading an empty vector.
    ASSERT_GE(out.size(), 2u) << "input " << i;
    const Vector3 last = inputs[i].back();
    EXPECT_TRUE(out.back().x == last.x && out.back().z == last.z) << "input " << i;
  }
  // Short of the cap a path is whole.
  EXPECT_EQ(A::PntsSameDisBetPnts({{0, Y, 0}, {0, Y, 5000}}, 1).size(), 5001u);
}

class DrawTest : public ShootingTest {
 protected:
  // The base has to run first, because it creates the engine that loading the scene and running
  // frames depend on.
  void SetUp() override {
    ShootingTest::SetUp();
    LaunchAndPlay();
  }
  LineRenderer* Line() { return DM()->line(); }
  // A copy, so a test can compare the line before and after another stroke.
  std::vector<Vector3> LinePoints() {
    std::vector<Vector3> out;
    for (int i = 0; i < Line()->positionCount(); i++) out.push_back(Line()->GetPosition(i));
    return out;
  }
  // Press away from the path, then visit each world point for one frame, then lift.
  void DrawThrough(const std::vector<Vector3>& pts) {
    // The offset of 40 pixels each way is about 57 pixels, well outside the press disc, so the
    // very first visited point is recorded. Pressing right on it would drop it.
    Press(ScreenOf(pts.front()) + Vector2{40, -40});
    for (Vector3 p : pts) MoveHeld(ScreenOf(p));
    Release(ScreenOf(pts.back()));
  }
};

TEST_F(DrawTest, TapClearsTheLineAndFiresNothing) {
  PlaceArcher({0, 0, 0}, "A0");
  DrawThrough({{0, Y, 8}, {0, Y, 11}});
  ASSERT_GT(Line()->positionCount(), 0);
  // The first stroke is the baseline: one archer, one shot. The taps below must leave this count
  // as it is.
  size_t fires = TraceEvents("fire").size();
  ASSERT_EQ(fires, 1u);

  // The largest wiggle is 2 pixels, still inside the press disc, so each of these presses counts
  // as a tap even though it is held for three frames.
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

// Points are added per frame, not per distance moved, so a still finger outside the disc fills the
// list. The count stops at 80 and the later move to another place adds nothing.
TEST_F(DrawTest, RestingFingerAddsOnePointPerFrameUntilEighty) {
  Vector2 start{540, 800}, rest{600, 900};
  Press(start);
  EXPECT_EQ(Line()->positionCount(), 0);  // the press frame is still inside the disc
  for (int k = 1; k <= 85; k++) {
    MoveHeld(rest);
    ASSERT_EQ(Line()->positionCount(), std::min(k, 80)) << "frame " << k;
    ASSERT_EQ(DM()->drawList.size(), static_cast<size_t>(std::min(k, 80)));
  }
  MoveHeld({200, 1500}, 5);
  std::vector<Vector3> pts = LinePoints();
  ASSERT_EQ(pts.size(), 80u);
  for (size_t i = 0; i < pts.size(); i++) {
    // All 80 points are equal because the finger rested, which also shows that the later move
    // replaced none of them.
    EXPECT_EQ(pts[i], pts[0]) << i;
    EXPECT_EQ(DM()->drawList[i], pts[i]) << i;
  }
  Release({200, 1500});
  EXPECT_EQ(TraceEvents("volley").size(), 1u);
  // The drawn line stays; the list now holds the resampled path.
  EXPECT_EQ(Line()->positionCount(), 80);
  // The 80 equal points have no length between them, so resampling leaves just the start and the
  // end.
  EXPECT_EQ(DM()->drawList.size(), 2u);
}

TEST_F(DrawTest, EveryPointLiesOnTheGroundUnderThePointer) {
  // The first position is about 28 pixels from the press, outside the disc, so the seven positions
  // give seven points and index i pairs each point with its pointer position.
  std::vector<Vector2> path = {{300, 500}, {340, 620}, {420, 800}, {560, 1000}, {700, 1150}, {900, 1300}, {1000, 1600}};
  Press({280, 480});
  for (Vector2 p : path) MoveHeld(p);
  ASSERT_EQ(DM()->drawList.size(), path.size());
  for (size_t i = 0; i < path.size(); i++) {
    Vector3 q = DM()->drawList[i];
    EXPECT_NEAR(q.y, 0.05f, 1e-4f) << i;
    // Projecting the ground point back to the screen has to return the pointer's pixel, which
    // checks the ray and the plane hit together.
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
  // The distance is measured from the press position on every frame, not just until the stroke
  // first leaves the disc: four frames here add nothing, and moving out again resumes the same
  // list at 3 + 2 = 5.
  MoveHeld(start + Vector2{1, 1}, 4);
  EXPECT_EQ(DM()->drawList.size(), 3u);
  MoveHeld({560, 820}, 2);
  EXPECT_EQ(DM()->drawList.size(), 5u);
}

class DrawOutsidePlay : public DrawTest, public ::testing::WithParamInterface<GameState> {};

// Both a full stroke and a tap are tried, since in play the first would replace the line and the
// second would clear it.
TEST_P(DrawOutsidePlay, ChangesNothingAndKeepsTheLastLine) {
  PlaceArcher({0, 0, 0}, "A0");
  DrawThrough({{0, Y, 8}, {0, Y, 11}});
  std::vector<Vector3> shown = LinePoints();
  std::vector<Vector3> list = DM()->drawList;
  ASSERT_FALSE(shown.empty());
  // The state is set directly after a real volley, so there is a line and a resampled list that
  // could be changed by mistake.
  GameController::State = GetParam();
  DrawThrough({{-4, Y, 15}, {4, Y, 20}});
  Press({500, 700});
  Release({500, 700});
  EXPECT_EQ(LinePoints(), shown);
  EXPECT_EQ(DM()->drawList, list);
  EXPECT_EQ(TraceEvents("volley").size(), 1u);
  EXPECT_EQ(TraceEvents("fire").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(States, DrawOutsidePlay, ::testing::Values(GameState::COMPLETE, GameState::GAMEOVER));

// The point count follows from the path's length: from -4 to 4.5 is 8.5 units, which gives nine
// points at whole steps and one more for the end, 10 in all.
struct VolleyCase {
  const char* name;
  int archers;
  std::vector<Vector3> path;  // world points the finger visits
  size_t points;              // after resampling
};

class Volley : public DrawTest, public ::testing::WithParamInterface<VolleyCase> {};

// With more archers than points the targets wrap around: with 3 points archer 3 aims at point 0
// again and archer 7 at point 1. With fewer archers the later points stay unused.
TEST_P(Volley, ArcherIAimsAtPointIModuloTheCount) {
  const VolleyCase& c = GetParam();
  for (int i = 0; i < c.archers; i++) PlaceArcher({-6 + 1.2f * static_cast<float>(i), 0, 0}, "A" + std::to_string(i));
  DrawThrough(c.path);
  // A reference to the live list, read after the lift, so these are the resampled points the shots
  // were aimed at.
  const std::vector<Vector3>& pts = DM()->drawList;
  ASSERT_EQ(pts.size(), c.points);
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), static_cast<size_t>(c.archers));
  for (int i = 0; i < c.archers; i++) {
    EXPECT_EQ(fires[static_cast<size_t>(i)]["unit"], "A" + std::to_string(i));
    EXPECT_EQ(JsonVec(fires[static_cast<size_t>(i)]["target"]), pts[static_cast<size_t>(i) % pts.size()])
        << "archer " << i;
  }
  // The last gap is left out because it holds the remainder, 0.5 for a path of 3.5. Writing k + 2
  // rather than subtracting from the unsigned size keeps short lists from wrapping around.
  for (size_t k = 0; k + 2 < pts.size(); k++) EXPECT_NEAR(Vector3::Distance(pts[k], pts[k + 1]), 1, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Volley,
                         ::testing::Values(VolleyCase{"three_and_a_half_apart", 5, {{0, Y, 10}, {0, Y, 13.5f}}, 5},
                                           VolleyCase{"one_point_five_archers", 5, {{1, Y, 12}}, 2},
                                           VolleyCase{"eight_archers_three_points", 8, {{-1, Y, 12}, {0.5f, Y, 12}}, 3},
                                           VolleyCase{"three_archers_ten_points", 3, {{-4, Y, 12}, {4.5f, Y, 12}}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dead archer takes no index: A1 moves up to point 0 and A2 to point 1, so the start of the
// path is not left without an arrow.
TEST_F(DrawTest, ADeadArcherLeavesTheNextVolleyToTheOthers) {
  Player* a0 = PlaceArcher({-1, 0, 0}, "A0");
  PlaceArcher({0, 0, 0}, "A1");
  PlaceArcher({1, 0, 0}, "A2");
  a0->Dead();
  DrawThrough({{-2, Y, 12}, {2, Y, 12}});
  std::vector<Json> fires = TraceEvents("fire");
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_EQ(fires[0]["unit"], "A1");
  EXPECT_EQ(JsonVec(fires[0]["target"]), DM()->drawList[0]);
  EXPECT_EQ(fires[1]["unit"], "A2");
  EXPECT_EQ(JsonVec(fires[1]["target"]), DM()->drawList[1]);
}

// Where a drawn point goes when the pointer's ray does not meet the field
// ahead: the game's camera (17 up, pitched 20, 40 degrees tall) puts the top
// row on the horizon.
enum class Lands { OnHit, FarEdge, NearEdge, SideEdge, Nowhere };

struct RayCase {
  const char* name;
  float pitch, yaw;  // the camera's, degrees
  Vector2 pointer;
  Lands lands;
};

class DrawRay : public DrawTest, public ::testing::WithParamInterface<RayCase> {
 protected:
  // Fixes the camera in the test, so the rows and angles in the cases keep their meaning whatever
  // the scene file sets.
  void Aim(float pitch, float yaw) {
    Camera* cam = Camera::main();
    cam->fieldOfView = 40;
    cam->node()->SetPosition({0, 17, -27});
    cam->node()->SetEulerAngles({pitch, yaw, 0});
  }
  Bounds Field() const { return DM()->field->bounds(); }
};

TEST_P(DrawRay, KeepsThePointOnTheField) {
  const RayCase& c = GetParam();
  PlaceArcher({0, 0, 0}, "A0");
  Aim(c.pitch, c.yaw);
  Vector3 lo = Field().min(), hi = Field().max();
  // Ten pixels away is enough to leave the press disc, so the single held frame records exactly
  // one point.
  Press(c.pointer - Vector2{0, 10});
  MoveHeld(c.pointer);
  Vector3 nearPt = Camera::main()->ScreenToWorldPoint({c.pointer.x, c.pointer.y, 0.3f});
  Vector3 farPt = Camera::main()->ScreenToWorldPoint({c.pointer.x, c.pointer.y, 300});
  // The unclamped hit of the same ray, kept for comparison. For a ray that is level or points
  // upwards it is no usable target, so the far edge cases do not compare with it.
  Vector3 raw = DM()->ScreenPointOnWolrdPlane({0, Y, 0}, {0, 1, 0}, nearPt, farPt - nearPt);
  // A camera that faces away has no part of the field ahead. No point is recorded, and the lift of
  // an empty stroke fires no volley.
  if (c.lands == Lands::Nowhere) {
    EXPECT_TRUE(DM()->drawList.empty());
    EXPECT_EQ(Line()->positionCount(), 0);
    Release(c.pointer);
    EXPECT_TRUE(TraceEvents("volley").empty());
    return;
  }
  ASSERT_EQ(DM()->drawList.size(), 1u);
  Vector3 q = DM()->drawList[0];
  EXPECT_EQ(Line()->GetPosition(0), q);
  EXPECT_NEAR(q.y, Y, 1e-4f);
  EXPECT_TRUE(q.x >= lo.x && q.x <= hi.x && q.z >= lo.z && q.z <= hi.z) << q.x << ", " << q.z;
  // Across the field's middle the sight line runs straight down it.
  if (c.pointer.x == 540 && c.yaw == 0) {
    EXPECT_NEAR(q.x, 0, 1e-3f);
  }
  switch (c.lands) {
    case Lands::OnHit:
      // A hit inside the field must come through unchanged, hence the exact comparison.
      EXPECT_EQ(q, raw);
      break;
    case Lands::FarEdge: {
      EXPECT_EQ(q.z, hi.z);
      // On the line of sight: the point is where the ray passes over the far edge.
      float s = (hi.z - nearPt.z) / (farPt.z - nearPt.z);
      // Pulling z back alone would shift the point sideways on the screen. Here x is taken where
      // the ray crosses the far edge's z, with s as the fraction of the way from the near to the
      // far point.
      EXPECT_NEAR(q.x, nearPt.x + (farPt.x - nearPt.x) * s, 1e-3f);
      break;
    }
    case Lands::NearEdge:
      EXPECT_EQ(q.z, lo.z);
      // At this edge z alone is clamped and x stays that of the hit.
      EXPECT_NEAR(q.x, raw.x, 1e-3f);
      break;
    case Lands::SideEdge:
      // The absolute value accepts either side, which relies on the field being centred on x = 0.
      EXPECT_EQ(std::abs(q.x), hi.x);
      EXPECT_NEAR(q.z, raw.z, 1e-3f);
      break;
    case Lands::Nowhere:
      break;
  }
  Release(c.pointer);
  std::vector<Json> volley = TraceEvents("volley");
  ASSERT_EQ(volley.size(), 1u);
  // A single drawn point resamples to its start and end, so the volley reports two.
  EXPECT_EQ(volley[0]["points"], 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawRay,
                         ::testing::Values(RayCase{"inside_the_field", 20, 0, {700, 900}, Lands::OnHit},
                                           RayCase{"past_the_far_end", 20, 0, {540, 1500}, Lands::FarEdge},
                                           RayCase{"row_below_the_top", 20, 0, {540, 1919}, Lands::FarEdge},
                                           RayCase{"near_horizon_off_centre", 20, 0, {1000, 1915}, Lands::FarEdge},
                                           RayCase{"top_row", 20, 0, {540, 1920}, Lands::FarEdge},
                                           RayCase{"top_row_corner", 20, 0, {0, 1920}, Lands::FarEdge},
                                           RayCase{"parallel_to_the_ground", 0, 0, {540, 960}, Lands::FarEdge},
                                           RayCase{"meets_it_behind_the_camera", -30, 0, {300, 960}, Lands::FarEdge},
                                           RayCase{"behind_and_facing_away", -30, 180, {540, 960}, Lands::Nowhere},
                                           RayCase{"short_of_the_near_end", 20, 0, {540, 0}, Lands::NearEdge},
                                           RayCase{"beside_the_field", 20, 25, {1080, 1200}, Lands::SideEdge}),
                         [](const auto& info) { return std::string(info.param.name); });

// The crash seen: a stroke along the top of the screen. Every point stays on
// the field, follows the finger along the far edge, and the volley is whole.
TEST_F(DrawRay, AStrokeAlongTheTopFollowsTheFarEdge) {
  for (int i = 0; i < 3; i++) PlaceArcher({-1.f + static_cast<float>(i), 0, 0}, "A" + std::to_string(i));
  Aim(20, 0);
  Press({0, 1000});
  for (float x = 0; x <= 1080; x += 60) MoveHeld({x, 1920});
  const std::vector<Vector3> drawn = DM()->drawList;
  // From 0 to 1080 in steps of 60 there are 19 positions. The press is far below the top row, so
  // even the first of them is recorded.
  ASSERT_EQ(drawn.size(), 19u);
  for (size_t k = 0; k < drawn.size(); k++) {
    EXPECT_EQ(drawn[k].z, Field().max().z) << k;
    if (k > 0) {
      EXPECT_GT(drawn[k].x, drawn[k - 1].x) << k;
    }
  }
  Release({1080, 1920});
  std::vector<Json> volley = TraceEvents("volley");
  ASSERT_EQ(volley.size(), 1u);
  // A straight path of length L has at most L + 2 points: the start, one per whole unit and the
  // end. The path cannot be longer than the field is wide, so more points would mean it left the
  // edge.
  EXPECT_LE(volley[0]["points"].get<size_t>(), static_cast<size_t>(Field().size().x) + 2);
  EXPECT_EQ(TraceEvents("fire").size(), 3u);
}

}  // namespace

}  // namespace volley
