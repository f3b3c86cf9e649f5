#include <gtest/gtest.h>

#include "platform/core/math.h"

namespace volley {

namespace {

TEST(Math, EqualityUsesTheSharedTolerances) {
  EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3 + 1e-6f));
  EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.001f));
  Quaternion q = Quaternion::Euler(10, 20, 30);
  EXPECT_EQ(q, q);
  // A rotation and its negation count as different.
  EXPECT_NE(q, Quaternion(-q.x, -q.y, -q.z, -q.w));
}

TEST(Math, EulerAppliesZThenXThenY) {
  Quaternion q = Quaternion::Euler(90, 90, 0);
  // +z turned 90 about x points down, then 90 about y keeps it down.
  EXPECT_EQ(q * Vector3::Forward(), Vector3(0, -1, 0));
  Quaternion r = Quaternion::Euler(0, 90, 90);
  // +x turned about z goes to +y, then about y stays +y.
  EXPECT_EQ(r * Vector3::Right(), Vector3(0, 1, 0));
  for (Vector3 e : {Vector3(10, 20, 30), Vector3(350, 100, 5), Vector3(45, 0, 270)}) {
    Quaternion a = Quaternion::Euler(e);
    EXPECT_TRUE(Quaternion::Angle(a, Quaternion::Euler(a.EulerAngles())) < 0.01f) << ToString(e);
  }
}

TEST(Math, LookRotationAndShortestArc) {
  Quaternion q = Quaternion::LookRotation(Vector3(1, 0, 0));
  EXPECT_EQ(q * Vector3::Forward(), Vector3(1, 0, 0));
  EXPECT_EQ(q * Vector3::Up(), Vector3(0, 1, 0));
  Quaternion f = Quaternion::FromToRotation(Vector3(0, 0, 1), Vector3(0, 0, -1));
  EXPECT_EQ(f * Vector3::Forward(), Vector3(0, 0, -1));
}

TEST(Math, LerpAndInverseLerpClamp) {
  EXPECT_FLOAT_EQ(Lerp(0, 10, 1.5f), 10);
  EXPECT_FLOAT_EQ(Lerp(0, 10, -1), 0);
  EXPECT_FLOAT_EQ(InverseLerp(2, 2, 5), 0);
  EXPECT_FLOAT_EQ(InverseLerp(0, 10, 5), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerp(0, 10, 20), 1);
  EXPECT_FLOAT_EQ(Repeat(-1, 360), 359);
}

TEST(Math, PlaneSignedDistanceAndColourParsing) {
  Plane p(Vector3::Up(), Vector3(0, 0.05f, 0));
  EXPECT_NEAR(p.GetDistanceToPoint(Vector3(3, 1.05f, 2)), 1.0f, 1e-6f);
  EXPECT_NEAR(p.GetDistanceToPoint(Vector3(0, 0, 0)), -0.05f, 1e-6f);
  Color c;
  ASSERT_TRUE(Color::ParseHtmlString("#F00", c));
  EXPECT_EQ(c, Color(1, 0, 0, 1));
  ASSERT_TRUE(Color::ParseHtmlString("#00FF0080", c));
  EXPECT_EQ(c, Color(0, 1, 0, 128 / 255.0f));
  EXPECT_FALSE(Color::ParseHtmlString("#12345", c));
  EXPECT_FALSE(Color::ParseHtmlString("notacolour", c));
}

// Rotations a little either side of half a turn, and a pair given with
// opposite signs: every interpolation takes the short way between them.
struct ArcCase {
  const char* name;
  Quaternion a, b;
  float angle;  // between them, the short way; 0: not checked
};
Quaternion Negated(Quaternion q) { return {-q.x, -q.y, -q.z, -q.w}; }
const ArcCase kArcs[] = {
    {"across_the_back", Quaternion::Euler(0, 170, 0), Quaternion::Euler(0, -170, 0), 20},
    {"opposite_signs", Quaternion::Euler(0, 10, 0), Negated(Quaternion::Euler(0, 40, 0)), 30},
    {"tilted", Quaternion::Euler(30, 150, 0), Quaternion::Euler(30, -150, 0), 0},
};

TEST(Math, RotationInterpolationTakesTheShortWay) {
  using Interp = Quaternion (*)(Quaternion, Quaternion, float);
  const std::pair<const char*, Interp> interps[] = {
      {"Lerp", &Quaternion::Lerp}, {"Slerp", &Quaternion::Slerp}, {"SlerpUnclamped", &Quaternion::SlerpUnclamped}};
  for (const ArcCase& c : kArcs) {
    float whole = Quaternion::Angle(c.a, c.b);
    if (c.angle > 0) {
      ASSERT_NEAR(whole, c.angle, 0.01f) << c.name;
    }
    ASSERT_LT(Quaternion::Dot(c.a, c.b), 0) << c.name << ": the case must need the sign check";
    for (auto& [iname, interp] : interps)
      for (float f : {0.25f, 0.5f, 0.75f}) {
        Quaternion r = interp(c.a, c.b, f);
        // On the short arc: the two parts add up to the whole.
        float from = Quaternion::Angle(c.a, r), to = Quaternion::Angle(r, c.b);
        EXPECT_NEAR(from + to, whole, 0.05f) << c.name << " " << iname << " at " << f;
        if (iname != std::string("Lerp")) {
          EXPECT_NEAR(from, whole * f, 0.05f) << c.name << " " << iname << " at " << f;
        }
      }
    for (float step : {0.0f, 5.0f, whole - 1}) {
      Quaternion r = Quaternion::RotateTowards(c.a, c.b, step);
      EXPECT_NEAR(Quaternion::Angle(c.a, r), step, 0.05f) << c.name << " RotateTowards by " << step;
      EXPECT_NEAR(Quaternion::Angle(r, c.b), whole - step, 0.05f) << c.name << " RotateTowards by " << step;
    }
    EXPECT_EQ(Quaternion::RotateTowards(c.a, c.b, whole + 1) * Vector3::Forward(), c.b * Vector3::Forward()) << c.name;
  }
  // Half way across the back faces straight back.
  EXPECT_EQ(Quaternion::Slerp(kArcs[0].a, kArcs[0].b, 0.5f) * Vector3::Forward(), Vector3::Back());
  EXPECT_EQ(Quaternion::Lerp(kArcs[0].a, kArcs[0].b, 0.5f) * Vector3::Forward(), Vector3::Back());
}

// Angles in degrees: the short signed way, and exactly half a turn counts as +180.
struct AngleCase {
  float current, target;
  float delta;        // DeltaAngle
  float towards;      // MoveTowardsAngle by 5
  float lerpHalfway;  // LerpAngle at 0.5
};
TEST(Math, AnglesTurnTheShortWayAndHalfATurnIsPositive) {
  const AngleCase cases[] = {
      {170, -170, 20, 175, 180}, {-170, 170, -20, -175, -180}, {350, 10, 20, 355, 360}, {10, 350, -20, 5, 0},
      {0, 180, 180, 5, 90},      {0, -180, 180, 5, 90},        {180, 0, 180, 185, 270}, {90, 630, 180, 95, 180},
      {0, 3, 3, 3, 1.5f},        {0, -3, -3, -3, -1.5f},       {-720, 0, 0, 0, -720},
  };
  for (const AngleCase& c : cases) {
    EXPECT_FLOAT_EQ(DeltaAngle(c.current, c.target), c.delta) << c.current << " to " << c.target;
    EXPECT_FLOAT_EQ(MoveTowardsAngle(c.current, c.target, 5), c.towards) << c.current << " to " << c.target;
    EXPECT_FLOAT_EQ(LerpAngle(c.current, c.target, 0.5f), c.lerpHalfway) << c.current << " to " << c.target;
  }
}

// Exactly opposite directions and looking straight along the up axis have
// no single answer; each still gives a proper rotation onto the target.
TEST(Math, HalfTurnsAndLookingStraightUpStayDefined) {
  for (Vector3 from : {Vector3::Forward(), Vector3::Right(), Vector3::Up(), Vector3(0, 0.6f, -0.8f)}) {
    Quaternion q = Quaternion::FromToRotation(from, -from);
    EXPECT_EQ(q * from, -from) << ToString(from);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), 180, 0.01f) << ToString(from);
    // Half way round, a vector turns a right angle and keeps its length.
    Vector3 mid = Vector3::Slerp(from * 2, -from * 2, 0.5f);
    EXPECT_NEAR(mid.Magnitude(), 2, 1e-4f) << ToString(from);
    EXPECT_NEAR(Vector3::Dot(mid, from), 0, 1e-4f) << ToString(from);
    EXPECT_EQ(Vector3::Slerp(from, -from, 1), -from) << ToString(from);
  }
  for (Vector3 look : {Vector3::Up(), Vector3::Down(), Vector3(0, 3, 0)}) {
    Quaternion q = Quaternion::LookRotation(look);
    EXPECT_EQ(q * Vector3::Forward(), look.Normalized()) << ToString(look);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5f) << ToString(look);
  }
}

}  // namespace

}  // namespace volley
