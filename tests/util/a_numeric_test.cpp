/*
 * Pins the number, vector, curve, colour and text helpers of A to worked results. Scalar cases
 * share one table: the helper calls are made while the parameter list is built, and the single
 * parameterized test only compares the stored result with the expected one. The other helpers get
 * tests with inputs of their own, so the tests can run in any order. The one piece of shared state
 * touched is the process-wide C locale, which the Vector3 parsing test saves, changes and puts
 * back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>

#include "util/a.h"

namespace volley {

namespace {

// `got` already holds the helper's result, computed while the table is built, so a breakpoint in
// the test body comes too late to catch the call. `what` is a bare pointer and must outlive the
// case, as the string literals do.
struct AngleCase {
  const char* what;
  float got;
  float want;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AngleCase. Without it, failures and test listings would show the raw bytes of the struct.
void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.what; }

class AngleTable : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleTable, Value) { EXPECT_NEAR(GetParam().got, GetParam().want, 1e-4f) << GetParam().what; }

// EngineOrReal with true gives 90 minus the angle, wrapped to 0..360: 180 becomes -90, then 270.
// With false it only wraps, so -30 gives 330. RepN follows the sign of its divisor: 7 against -3
// gives -2. RepAB repeats over the width of its range: 17 is 7 past 10, the width is 5, so 2
// remain and the result is 12. Spike rises as a square, (2 * 0.25)^2 = 0.25, and mirrors after
// 0.5. NormalAngle subtracts a turn above 180 but leaves -200 as it is.
INSTANTIATE_TEST_SUITE_P(
    A, AngleTable,
    ::testing::Values(AngleCase{"EngineOrReal(0, true)", A::EngineOrReal(0, true), 90},
                      AngleCase{"EngineOrReal(90, true)", A::EngineOrReal(90, true), 0},
                      AngleCase{"EngineOrReal(-30, false)", A::EngineOrReal(-30, false), 330},
                      AngleCase{"EngineOrReal(45, true)", A::EngineOrReal(45, true), 45},
                      AngleCase{"EngineOrReal(180, true)", A::EngineOrReal(180, true), 270},
                      AngleCase{"EngineOrReal(720, false)", A::EngineOrReal(720, false), 0},
                      AngleCase{"Rep(370, 0, true)", A::Rep(370, 0, true), 10},
                      AngleCase{"Rep(10, 0, false)", A::Rep(10, 0, false), -350},
                      AngleCase{"Rep(-10, 0, true)", A::Rep(-10, 0, true), 350},
                      AngleCase{"Rep(190, -180, true)", A::Rep(190, -180, true), -170},
                      AngleCase{"RepN(7, 3)", A::RepN(7, 3), 1}, AngleCase{"RepN(7, -3)", A::RepN(7, -3), -2},
                      AngleCase{"RepAB(12, 10, 15)", A::RepAB(12, 10, 15), 12},
                      AngleCase{"RepAB(17, 10, 15)", A::RepAB(17, 10, 15), 12}, AngleCase{"Spike(0)", A::Spike(0), 0},
                      AngleCase{"Spike(0.25)", A::Spike(0.25f), 0.25f}, AngleCase{"Spike(0.5)", A::Spike(0.5f), 1},
                      AngleCase{"Spike(0.75)", A::Spike(0.75f), 0.25f}, AngleCase{"Spike(1)", A::Spike(1), 0},
                      AngleCase{"NormalAngle(180)", A::NormalAngle(180), 180},
                      AngleCase{"NormalAngle(181)", A::NormalAngle(181), -179},
                      AngleCase{"NormalAngle(-200)", A::NormalAngle(-200), -200},
                      AngleCase{"Atan2(1, 0)", A::Atan2(1, 0), 90}, AngleCase{"Atan2(0, -1)", A::Atan2(0, -1), 180},
                      AngleCase{"LookForward((0,0,0), (0,1,0), true)",
                                A::LookForward(Vector3(0, 0, 0), Vector3(0, 1, 0), true), 0},
                      AngleCase{"LookForward((1,1,0), (0,1,0), false)",
                                A::LookForward(Vector3(1, 1, 0), Vector3(0, 1, 0), false), 180},
                      AngleCase{"Remap(5, 0, 10, 100, 200)", A::Remap(5, 0, 10, 100, 200), 150},
                      AngleCase{"Remap(20, 0, 10, 100, 200) is not clamped", A::Remap(20, 0, 10, 100, 200), 300},
                      AngleCase{"EaseIn(0.5)", A::EaseIn(0.5f), 0.25f}));

// -0.0f compares equal to 0, so the tolerance check in the table can't tell them apart; only the
// sign bit shows the difference.
TEST(A, EngineOrRealNeverGivesNegativeZero) {
  EXPECT_FALSE(std::signbit(A::EngineOrReal(-0.0f, false)));
  EXPECT_FALSE(std::signbit(A::EngineOrReal(90, true)));
}

// Same rule as the C++ remainder: -7 against 3 gives -1, and 7 against -3 gives 1. INT_MIN with -1
// must give 0 although a plain % is undefined there, because the quotient overflows int.
TEST(A, LoopIntegerFollowsTheSignOfRaw) {
  const std::vector<std::tuple<int, int, int>> cases = {{7, 3, 1},  {-1, 3, -1},      {-7, 3, -1},     {6, 3, 0},
                                                        {7, -3, 1}, {INT_MIN, -1, 0}, {INT_MAX, 10, 7}};
  for (auto [raw, max, want] : cases) EXPECT_EQ(A::LoopInteger(raw, max), want) << raw << " % " << max;
}

TEST(A, SignAndComponentSetters) {
  EXPECT_EQ(A::Sign(true), 1);
  EXPECT_EQ(A::Sign(false), -1);
  // The same v feeds all the calls below, so they also prove that a setter returns a new vector:
  // had NullifyX written to v, the NullifyY line would see x = 0.
  Vector3 v(1, 2, 3);
  EXPECT_EQ(A::NullifyX(v), Vector3(0, 2, 3));
  EXPECT_EQ(A::NullifyY(v), Vector3(1, 0, 3));
  EXPECT_EQ(A::NullifyZ(v), Vector3(1, 2, 0));
  EXPECT_EQ(A::ChangeX(9, v), Vector3(9, 2, 3));
  EXPECT_EQ(A::ChangeY(9, v), Vector3(1, 9, 3));
  EXPECT_EQ(A::ChangeZ(9, v), Vector3(1, 2, 9));
  EXPECT_EQ(A::ChangeXY(8, 9, v), Vector3(8, 9, 3));
  EXPECT_EQ(A::ChangeXZ(8, 9, v), Vector3(8, 2, 9));
  EXPECT_EQ(A::ChangeYZ(8, 9, v), Vector3(1, 8, 9));
  EXPECT_EQ(A::Median(Vector3(0, 0, 0), Vector3(2, 4, -6)), Vector3(1, 2, -3));
}

TEST(A, CurvesHitTheirEndsAndTheirMiddle) {
  Vector3 a(0, 0, 0), b(0, 4, 0), c(4, 4, 0), d(4, 0, 0);
  EXPECT_EQ(A::CubicCurve(a, b, c, d, 0), a);
  EXPECT_EQ(A::CubicCurve(a, b, c, d, 1), d);
  // At t = 0.5 the cubic weights are 1, 3, 3, 1 over 8: x = (3*4 + 4) / 8 = 2 and y = (3*4 + 3*4)
  // / 8 = 3. The quadratic weights are 1, 2, 1 over 4, which gives (1, 3).
  EXPECT_EQ(A::CubicCurve(a, b, c, d, 0.5f), Vector3(2, 3, 0));
  EXPECT_EQ(A::QuadraticLerp(a, b, c, 0.5f), Vector3(1, 3, 0));
  EXPECT_EQ(A::Lerp(a, d, 1.5f), Vector3(6, 0, 0));  // not clamped
}

TEST(A, DistributePosMakesASunflower) {
  Vector3 c(1, 2, 3);
  // One point lands on the centre itself; dividing the index by count - 1 would be 0 / 0 here, so
  // this count needs its own answer.
  EXPECT_EQ(A::DistributePos(c, 1, 5), std::vector<Vector3>{c});
  EXPECT_TRUE(A::DistributePos(c, 0, 5).empty());
  EXPECT_TRUE(A::DistributePos(c, -4, 5).empty());
  auto two = A::DistributePos(c, 2, 5);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], c);
  // Each index turns by 10.159911 radians, about 1.617 turns, and the last point lies on the full
  // radius.
  EXPECT_EQ(two[1], c + Vector3(5 * std::cos(10.159911f), 0, 5 * std::sin(10.159911f)));
  auto many = A::DistributePos(c, 50, 5);
  for (size_t i = 0; i < many.size(); i++) {
    float r = std::hypot(many[i].x - c.x, many[i].z - c.z);
    // The radius grows with the square root of the index, from 0 at index 0 to 5 at index 49,
    // which spreads the points evenly over the disc's area.
    EXPECT_NEAR(r, 5 * std::sqrt(i / 49.0f), 1e-4f);
    EXPECT_EQ(many[i].y, c.y);
  }
}

TEST(A, DirToRotatedDirTurnsAboutTheLocalAxis) {
  Vector3 up = A::DirToRotatedDir(Vector3(0, 0, 1), Vector3(0, 1, 0), 90);
  EXPECT_EQ(up, Vector3(1, 0, 0));
  // Turning (1, 0, 0) about the world x axis would leave it unchanged. The result points down
  // because the axis is taken in the frame that looks along the direction.
  Vector3 right = A::DirToRotatedDir(Vector3(1, 0, 0), Vector3(1, 0, 0), 90);
  EXPECT_EQ(right, Vector3(0, -1, 0));
  // Length 5 goes in and length 1 comes out: the result is a unit vector even for a zero angle.
  EXPECT_EQ(A::DirToRotatedDir(Vector3(0, 0, 5), Vector3(0, 1, 0), 0), Vector3(0, 0, 1));
}

TEST(A, TimeStrDropsTheHours) {
  // The results fit a floored [-][days.]hh:mm:ss text with its first three characters cut off.
  // 3725 is 01:02:05 and leaves 02:05; 90061 is 1.01:01:01 and leaves 1:01:01; -0.5 floors to
  // -00:00:01 and leaves :00:01. NaN counts as zero, and 1e30 is capped first.
  const std::vector<std::pair<float, std::string>> cases = {
      {75.9f, "01:15"},   {3725, "02:05"}, {59.99f, "00:59"}, {0, "00:00"},   {86399, "59:59"},
      {90061, "1:01:01"}, {-5, ":00:05"},  {-0.5f, ":00:01"}, {NAN, "00:00"}, {1e30f, "75199.02:48:05"}};
  for (auto& [t, want] : cases) EXPECT_EQ(A::TimeStr(t), want) << t;
}

TEST(A, ChangeHSVReplacesOneChannelAndDropsAlpha) {
  Color red(1, 0, 0, 1);
  EXPECT_EQ(A::ChangeHSV(red, 0.5f, 2), Color(0.5f, 0, 0, 1));
  // Channel 0 is hue and 1 is saturation; 2 and the out-of-range 7 both set the value channel.
  EXPECT_EQ(A::ChangeHSV(red, 0.5f, 7), Color(0.5f, 0, 0, 1));
  Color half = A::ChangeHSV(red, 0.5f, 1);
  EXPECT_FLOAT_EQ(half.r, 1);
  EXPECT_FLOAT_EQ(half.g, 0.5f);
  EXPECT_FLOAT_EQ(half.b, 0.5f);
  Color cyan = A::ChangeHSV(red, 0.5f, 0);
  EXPECT_FLOAT_EQ(cyan.r, 0);
  EXPECT_FLOAT_EQ(cyan.g, 1);
  EXPECT_FLOAT_EQ(cyan.b, 1);
  EXPECT_EQ(A::ChangeHSV(Color(0, 0, 1, 0.5f), 1, 2).a, 1);
}

TEST(A, HexToColorParsesOrStaysWhite) {
  EXPECT_EQ(A::HexToColor("#FF0000"), Color(1, 0, 0, 1));
  EXPECT_EQ(A::HexToColor("#00F"), Color(0, 0, 1, 1));
  EXPECT_EQ(A::HexToColor("#00FF0080"), Color(0, 1, 0, 128 / 255.0f));
  EXPECT_EQ(A::HexToColor("red"), Color(1, 0, 0, 1));
  EXPECT_EQ(A::HexToColor("not a colour"), Color(1, 1, 1, 1));
  EXPECT_EQ(A::HexToColor(""), Color(1, 1, 1, 1));
}

TEST(A, PntsSameDisBetPntsWalksInEqualSteps) {
  Vector3 a(0, 0.05f, 0);
  // Steps of 1 along 3.5 units give 0, 1, 2, 3, and the end point is added after a shorter last
  // gap. Over exactly 3 units the end must not appear twice, hence four points below.
  auto five = A::PntsSameDisBetPnts({a, Vector3(3.5f, 0.05f, 0)}, 1);
  ASSERT_EQ(five.size(), 5u);
  const float want[] = {0, 1, 2, 3, 3.5f};
  for (int i = 0; i < 5; i++) EXPECT_EQ(five[i], Vector3(want[i], 0.05f, 0)) << i;
  auto four = A::PntsSameDisBetPnts({a, Vector3(0, 0.05f, 3)}, 1);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[3], Vector3(0, 0.05f, 3));
  EXPECT_EQ(A::PntsSameDisBetPnts({a}, 1), (std::vector<Vector3>{a, a}));
  EXPECT_EQ(A::PntsSameDisBetPnts({a, a}, 1), (std::vector<Vector3>{a, a}));
  EXPECT_TRUE(A::PntsSameDisBetPnts({}, 1).empty());
  // A zigzag with bends under one unit is cut by straight chords.
  std::vector<Vector3> zig;
  for (int i = 0; i <= 20; i++) zig.push_back(Vector3(i * 0.3f, 0.05f, (i % 2) * 0.3f));
  auto out = A::PntsSameDisBetPnts(zig, 1);
  // The last gap is left out because it holds whatever remains, which may be shorter than a step.
  for (size_t i = 1; i + 1 < out.size(); i++) EXPECT_NEAR(Vector3::Distance(out[i - 1], out[i]), 1, 1e-4f);
  EXPECT_LE(Vector3::Distance(out[out.size() - 2], out.back()), 1.0001f);
  for (auto& p : out) EXPECT_FLOAT_EQ(p.y, 0.05f);
}

TEST(A, String2Vector3ReadsBothFormsInADecimalCommaLocale) {
  // The parser must not consult the locale; try to make it matter.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // A copy is needed because a later setlocale call may overwrite the string behind the returned
  // pointer.
  std::string saved = old ? old : "C";
  bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (german) {
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  }
  EXPECT_EQ(A::String2Vector3("(1.0, 2.5, -3.0)"), Vector3(1, 2.5f, -3));
  EXPECT_EQ(A::String2Vector3("1,2.5,-3"), Vector3(1, 2.5f, -3));
  EXPECT_EQ(A::String2Vector3(" ( 4 , 5 , 6 ) "), Vector3(0, 5, 0));  // no outer parentheses to strip
  EXPECT_EQ(A::String2Vector3("(1, 2, 3, 4)"), Vector3(1, 2, 3));
  EXPECT_EQ(A::Vector3ToString(Vector3(1, 2.54f, -3)), "(1.0, 2.5, -3.0)");
  // Writing keeps one decimal, so the round trip is lossy: 0.26 comes back as 0.3.
  EXPECT_EQ(A::String2Vector3(A::Vector3ToString(Vector3(0.26f, 0, 0))), Vector3(0.3f, 0, 0));
  // The locale belongs to the whole process, so later tests would otherwise run with the decimal
  // comma.
  std::setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; the parser uses from_chars, which ignores the locale";
}

}  // namespace

}  // namespace volley
