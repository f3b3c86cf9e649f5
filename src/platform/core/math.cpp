/*
 * Scalar, vector, quaternion, colour, plane and matrix arithmetic, written as functions that
 * return new values and keep no state beyond one constant colour table. The scalar helpers carry
 * the rest: Clamp01 bounds most blends, and Repeat wraps both angles and hues. Angles go in and
 * out in degrees and become radians only around the trigonometric calls. Degenerate input such as
 * a zero axis or a singular matrix gets a fixed fallback result instead of an error, so callers
 * must check beforehand if they need to tell the difference.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace volley {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float f) { return a + (b - a) * Clamp01(f); }
float LerpUnclamped(float a, float b, float f) { return a + (b - a) * f; }
// Works for falling ranges too: a = 10, b = 0, v = 2.5 gives -7.5 / -10 = 0.75. An empty range
// gives 0 instead of dividing by zero.
float InverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}
// Floor rather than truncation keeps negative input in range: -30 over 360 gives -30 + 360 = 330.
// Rounding can still return `length` itself for a tiny negative t, so callers can't assume the
// result is strictly below it.
float Repeat(float t, float length) {
  if (length == 0) return 0;
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// Returns the target itself once within reach, so repeated steps settle on it instead of
// oscillating around it.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
// The short way round, above -180 and up to 180: from 10 to 350 wraps to 340, then becomes -20. An
// exact half turn stays +180.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}
// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float LerpAngle(float a, float b, float f) { return a + DeltaAngle(a, b) * Clamp01(f); }
// Within reach it returns `target` as given, otherwise an unwrapped angle: from 350 towards 10, a
// step of 15 gives 365 and a step of 30 gives 10.
float MoveTowardsAngle(float current, float target, float maxDelta) {
  float d = DeltaAngle(current, target);
  if (std::fabs(d) <= maxDelta) return target;
  return current + (d > 0 ? maxDelta : -maxDelta);
}
float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // The cubic 3t² - 2t³ is flat at both ends; t = 0.25 becomes 0.15625.
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

// Equal means less than 1e-5 apart, so equality is not transitive and does not suit hashing or
// ordering.
bool Vector2::operator==(Vector2 o) const { return (*this - o).SqrMagnitude() < 1e-10f; }
Vector2 Vector2::Normalized() const {
  float m = Magnitude();
  return m > 1e-5f ? *this / m : Vector2();
}
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float f) {
  f = Clamp01(f);
  return a + (b - a) * f;
}

bool Vector3::operator==(Vector3 o) const { return (*this - o).SqrMagnitude() < 1e-10f; }
// Vectors too short to have a reliable direction give the default vector; the quaternion builders
// below detect that by testing for zero length.
Vector3 Vector3::Normalized() const {
  float m = Magnitude();
  return m > 1e-5f ? *this / m : Vector3();
}
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float f) { return LerpUnclamped(a, b, Clamp01(f)); }
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float f) { return a + (b - a) * f; }
// Turns the direction at an even rate and blends the length separately: halfway from (2,0,0) to
// (0,4,0) points at 45 degrees with length 3.
Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float f) {
  f = Clamp01(f);
  float la = a.Magnitude(), lb = b.Magnitude();
  if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, f);
  Vector3 na = a / la, nb = b / lb;
  float d = Clamp(Dot(na, nb), -1.0f, 1.0f);
  float theta = std::acos(d) * f;
  // The part of nb perpendicular to na. With na it spans the plane of the turn, and it vanishes
  // when the two are parallel or opposite.
  Vector3 rel = nb - na * d;
  if (rel.SqrMagnitude() < 1e-12f) {
    if (d > 0) return Lerp(a, b, f);
    // Opposite directions: turn about any axis perpendicular to a.
    Vector3 axis = Cross(na, Vector3::Up());
    // The first cross product vanishes when a itself is vertical, so a second axis is needed.
    if (axis.SqrMagnitude() < 1e-6f) axis = Cross(na, Vector3::Right());
    rel = Cross(axis.Normalized(), na);
  }
  rel = rel.Normalized();
  Vector3 dir = na * std::cos(theta) + rel * std::sin(theta);
  // Qualified because the member LerpUnclamped hides the scalar one inside this class.
  return dir * volley::LerpUnclamped(la, lb, f);
}
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  Vector3 d = target - current;
  float m = d.Magnitude();
  // The zero test matters for a negative maxDelta, which the first test lets through to the
  // division.
  if (m <= maxDelta || m == 0.0f) return target;
  return current + d / m * maxDelta;
}
Vector3 Vector3::Project(Vector3 v, Vector3 n) {
  // Dividing by the squared length means n need not be a unit vector.
  float s = Dot(n, n);
  if (s < 1e-12f) return {};
  return n * (Dot(v, n) / s);
}
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }
float Vector3::Angle(Vector3 a, Vector3 b) {
  float denom = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  return std::acos(Clamp(Dot(a, b) / denom, -1.0f, 1.0f)) * kRad2Deg;
}
// The axis only picks the sign; the size is the full angle between the vectors, even when the axis
// is not perpendicular to them.
float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  float a = Angle(from, to);
  return Dot(axis, Cross(from, to)) < 0 ? -a : a;
}
Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  Vector3 n = axis.Normalized();
  if (n.SqrMagnitude() == 0) return Identity();
  // A quaternion holds half the angle, since it is applied on both sides of a vector: 90 degrees
  // stores the sine and cosine of 45.
  float h = deg * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // Applied about z first, then x, then y: q = qy * qx * qz.
  return AngleAxis(yDeg, Vector3::Up()) * AngleAxis(xDeg, Vector3::Right()) * AngleAxis(zDeg, Vector3::Forward());
}

// Expects unit quaternions. The limit allows about 0.16 degrees of difference, and q and -q
// compare unequal although they are the same rotation.
bool Quaternion::operator==(Quaternion o) const { return Dot(*this, o) > 0.999999f; }

static Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  // Columns r, u, f of a rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quaternion q;
  // Each branch solves first for a component that is large enough, with s four times that
  // component, so the divisions stay stable. A half turn about y has trace -1 and takes the m11
  // branch: s = 4, giving (0, 1, 0, 0).
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0) return Identity();
  Vector3 r = Vector3::Cross(up, f);
  if (r.SqrMagnitude() < 1e-12f) {
    // Looking along `up`: the shortest arc from +z keeps the result defined.
    return FromToRotation(Vector3::Forward(), f);
  }
  r = r.Normalized();
  // Recomputed from f and r, so `up` need be neither unit length nor perpendicular to `forward`.
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a.SqrMagnitude() == 0 || b.SqrMagnitude() == 0) return Identity();
  float d = Vector3::Dot(a, b);
  if (d > 0.999999f) return Identity();
  // For opposite directions the cross product and 1 + d both vanish, leaving nothing to normalize,
  // so a half turn about a perpendicular axis is built instead.
  if (d < -0.999999f) {
    Vector3 axis = Vector3::Cross(Vector3::Right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // Normalizing (a × b, 1 + a·b) gives the half-angle form without trigonometry: at 90 degrees
  // both parts have length 1 and become 0.7071.
  return Quaternion(c.x, c.y, c.z, 1.0f + d).Normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float f) {
  float d = Dot(a, b);
  // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) is close to zero, so a normalized straight blend
  // replaces the division by it.
  if (d > 0.9995f) {
    return Quaternion(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f)
        .Normalized();
  }
  float theta = std::acos(Clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - f) * theta) / s, wb = std::sin(f * theta) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float f) { return SlerpUnclamped(a, b, Clamp01(f)); }

// Blends along the chord and renormalizes, so the turning speed is not quite even, unlike Slerp.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float f) {
  f = Clamp01(f);
  float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
  return Quaternion(a.x + (b.x * sign - a.x) * f, a.y + (b.y * sign - a.y) * f, a.z + (b.z * sign - a.z) * f,
                    a.w + (b.w * sign - a.w) * f)
      .Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The absolute value makes q and -q measure as no turn, which limits the result to 0 to 180
  // degrees.
  float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
  return d > 0.999999f ? 0.0f : std::acos(std::min(d, 1.0f)) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDeg) {
  float angle = Angle(from, to);
  // Also avoids dividing by zero below. Angle reports differences under about 0.16 degrees as 0,
  // so the last small step snaps to `to`.
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, std::min(1.0f, maxDeg / angle));
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of q = qy * qx * qz.
  Quaternion q = Normalized();
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  Vector3 e;
  // Looking straight up or down, y and z turn about the same line and can't be told apart, so z is
  // set to 0 and y takes the whole turn: Euler(90, 50, 20) reads back as (90, 30, 0). The branch
  // also keeps asin within its domain.
  if (std::fabs(sinX) >= 0.99999f) {
    e.x = std::copysign(90.0f, sinX);
    e.y = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRad2Deg;
    e.z = 0;
  } else {
    e.x = std::asin(sinX) * kRad2Deg;
    e.y = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
    e.z = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
  }
  // Wrapped to positive angles, so an x of -30 reads as 330.
  return {Repeat(e.x, 360.0f), Repeat(e.y, 360.0f), Repeat(e.z, 360.0f)};
}

Color Color::Lerp(Color a, Color b, float f) {
  f = Clamp01(f);
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// Hue is a fraction of the full circle, found as a position among six sectors: pure blue gives 4 /
// 6, about 0.667. Greys get hue 0, and black also gets saturation 0.
void Color::RGBToHSV(Color c, float& h, float& s, float& v) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  float d = mx - mn;
  v = mx;
  s = mx > 0 ? d / mx : 0;
  if (d <= 0) {
    h = 0;
    return;
  }
  if (mx == c.r) {
    h = (c.g - c.b) / d;
    // Reds leaning towards blue come out negative and move to the end of the circle: (1, 0, 0.5)
    // gives -0.5, then 5.5.
    if (h < 0) h += 6;
  } else if (mx == c.g) {
    h = (c.b - c.r) / d + 2;
  } else {
    h = (c.r - c.g) / d + 4;
  }
  h /= 6.0f;
}

Color Color::HSVToRGB(float h, float s, float v) {
  if (s <= 0) return {v, v, v, 1};
  float hh = Repeat(h, 1.0f) * 6.0f;
  // Repeat may round up to exactly 1, making hh 6; the remainder brings that back to sector 0.
  int i = static_cast<int>(std::floor(hh)) % 6;
  float f = hh - std::floor(hh);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return {v, t, p, 1};
    case 1:
      return {q, v, p, 1};
    case 2:
      return {p, v, t, 1};
    case 3:
      return {p, q, v, 1};
    case 4:
      return {t, p, v, 1};
    default:
      return {v, p, q, 1};
  }
}

// Takes a colour name in any letter case, or # with 3, 4, 6 or 8 hex digits; digits without the #
// are looked up as a name and fail. `out` is written only on success.
bool Color::ParseHtmlString(const std::string& text, Color& out) {
  // Here "green" is the half-bright one; full green is "lime".
  static const std::map<std::string, Color> names = {
      {"red", {1, 0, 0, 1}},
      {"cyan", {0, 1, 1, 1}},
      {"blue", {0, 0, 1, 1}},
      {"darkblue", {0, 0, 160 / 255.f, 1}},
      {"lightblue", {173 / 255.f, 216 / 255.f, 230 / 255.f, 1}},
      {"purple", {128 / 255.f, 0, 128 / 255.f, 1}},
      {"yellow", {1, 1, 0, 1}},
      {"lime", {0, 1, 0, 1}},
      {"fuchsia", {1, 0, 1, 1}},
      {"magenta", {1, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},
      {"silver", {192 / 255.f, 192 / 255.f, 192 / 255.f, 1}},
      {"grey", {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
      {"gray", {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
      {"black", {0, 0, 0, 1}},
      {"orange", {1, 165 / 255.f, 0, 1}},
      {"brown", {165 / 255.f, 42 / 255.f, 42 / 255.f, 1}},
      {"maroon", {128 / 255.f, 0, 0, 1}},
      {"green", {0, 128 / 255.f, 0, 1}},
      {"olive", {128 / 255.f, 128 / 255.f, 0, 1}},
      {"navy", {0, 0, 128 / 255.f, 1}},
      {"teal", {0, 128 / 255.f, 128 / 255.f, 1}},
      {"aqua", {0, 1, 1, 1}},
  };
  if (text.empty()) return false;
  if (text[0] != '#') {
    std::string lower;
    for (char ch : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = names.find(lower);
    if (it == names.end()) return false;
    out = it->second;
    return true;
  }
  std::string hex = text.substr(1);
  for (char ch : hex)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  auto nib = [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
  };
  // Alpha stays 1 unless the text supplies a fourth channel.
  float ch[4] = {0, 0, 0, 1};
  if (hex.size() == 3 || hex.size() == 4) {
    // Times 17 doubles the digit, so 8 means 88, or 136, and f means the full 255.
    for (size_t i = 0; i < hex.size(); i++) ch[i] = nib(hex[i]) * 17 / 255.0f;
  } else if (hex.size() == 6 || hex.size() == 8) {
    for (size_t i = 0; i < hex.size() / 2; i++) ch[i] = (nib(hex[2 * i]) * 16 + nib(hex[2 * i + 1])) / 255.0f;
  } else {
    return false;
  }
  out = {ch[0], ch[1], ch[2], ch[3]};
  return true;
}

Plane::Plane(Vector3 inNormal, Vector3 inPoint) {
  normal = inNormal.Normalized();
  // Uses the normalized normal, so points on the plane satisfy normal·p + distance = 0: an upward
  // normal through height 5 gives -5.
  distance = -Vector3::Dot(normal, inPoint);
}

// `enter` counts in lengths of `direction`: a plane 5 ahead gives 2.5 for a direction of length 2.
// A plane behind the origin returns false but still sets a negative `enter`; an origin on the
// plane also returns false.
bool Plane::Raycast(Vector3 origin, Vector3 direction, float& enter) const {
  float vdot = Vector3::Dot(direction, normal);
  float ndot = -Vector3::Dot(origin, normal) - distance;
  if (std::fabs(vdot) < 1e-12f) {
    enter = 0;
    return false;
  }
  enter = ndot / vdot;
  return enter > 0;
}

Matrix4 Matrix4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
  Matrix4 out;
  float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
  std::fill(out.m, out.m + 16, 0.0f);
  out.at(0, 0) = f / aspect;
  out.at(1, 1) = f;
  out.at(2, 2) = (zFar + zNear) / (zNear - zFar);
  out.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
  // Makes w equal to -z, so the view looks along -z and depth runs from -1 at the near plane to 1
  // at the far one. With near 1 and far 3, z = -3 gives (6 - 3) / 3 = 1.
  out.at(3, 2) = -1;
  return out;
}

Vector3 Matrix4::MultiplyPoint(Vector3 p) const {
  float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
  float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
  float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // A point with w = 0 has no finite image; a tiny divisor pushes it far away instead of dividing
  // by zero.
  if (w == 0) w = 1e-12f;
  return {x / w, y / w, z / w};
}

Matrix4 Matrix4::Inverse() const {
  // Cofactor expansion; matrices here are small and rarely inverted.
  const float* a = m;
  float inv[16];
  // The cofactors are stored already transposed, so scaling by 1 / det is all that remains. The
  // formulas hold for row or column storage alike, because transposing a matrix transposes its
  // inverse.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4 out;
  // The limit is absolute, so a uniform scale of 1e-7, with determinant 1e-21, counts as singular
  // too. The caller then gets a default-constructed matrix and no other signal.
  if (std::fabs(det) < 1e-20f) return out;
  det = 1.0f / det;
  for (int i = 0; i < 16; i++) out.m[i] = inv[i] * det;
  return out;
}

std::string ToString(Vector3 v) {
  char buf[96];
  // Very large components can exceed the buffer; snprintf then cuts the text short and still
  // terminates it.
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace volley
