#include <gtest/gtest.h>

#include "platform/core/math.h"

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

}  // namespace
