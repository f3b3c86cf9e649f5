/*
 * Static functions that keep no state of their own; settings go through Store and random draws
 * through Random. A setting's row in GameController::Datas decides how it is stored, and GetData
 * and SetData both look there first, so a key without a row reads as T{} and is not written.
 * Vectors are stored as text, which ties Vector3ToString and String2Vector3 together: what the
 * first writes, the second must be able to read. The wrapping functions build on RepN and the
 * curves on Lerp, so a change to either spreads to the functions above it.
 */
#include "util/a.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "flow/game_controller.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/store.h"
#include "platform/interface/interface.h"

namespace volley {

namespace {

std::vector<InterfaceHit> GetEventSystemRaycastResults() { return Interface::RaycastAll(Input::PointerPosition()); }

// One hit with that tag is enough, wherever it stands in the list; hits with other tags, or with
// no object, are passed over.
bool IsPointerOverUIElement(const std::vector<InterfaceHit>& hits) {
  for (const InterfaceHit& h : hits)
    if (h.object && h.object->tag == "Untagged") return true;
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// from_chars never looks at the process locale.
float ParseComponent(std::string_view part) {
  part = Trim(part);
  // from_chars accepts a minus sign but neither a leading plus nor leading blanks, so both are
  // removed first.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  float v = 0;
  auto r = std::from_chars(part.data(), part.data() + part.size(), v);
  // The number must fill the whole part: "1.5" gives 1.5, while "1.5x", an empty part or an
  // out-of-range number gives 0.
  return r.ec == std::errc() && r.ptr == part.data() + part.size() ? v : 0.0f;
}

std::string OneDecimal(float f) {
  // The longest finite float has 39 digits before the point; with a sign and one decimal that is
  // 42 characters, so the buffer holds any result.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

}  // namespace

bool A::IsOverUI() { return IsPointerOverUIElement(GetEventSystemRaycastResults()); }

// Stored settings.

template <class T>
T A::GetData(Data key) {
  const DataValue* row = GameController::Datas.find(key);
  if (!row) return T{};
  const char* k = DataKey(key);
  const DataValue& d = *row;
  DataValue out;
  if (auto* b = std::get_if<bool>(&d))
    out = Store::GetInt(k, *b ? 1 : 0) == 1;
  else if (auto* i = std::get_if<int>(&d))
    out = Store::GetInt(k, *i);
  else if (auto* f = std::get_if<float>(&d))
    out = Store::GetFloat(k, *f);
  else if (auto* s = std::get_if<std::string>(&d))
    out = Store::GetString(k, *s);
  else if (auto* v = std::get_if<Vector3>(&d))
    out = String2Vector3(Store::GetString(k, Vector3ToString(*v)));
  // `out` has the type of the row, not of T, so asking for an int from a float row gives 0 rather
  // than a converted value.
  if (auto* t = std::get_if<T>(&out)) return *t;
  return T{};
}

// Writes only when T matches the type of the key's row; any other pairing leaves the store as it
// was. Bools are kept as the ints 1 and 0, which GetData turns back.
template <class T>
void A::SetData(Data key, const T& value) {
  const DataValue* row = GameController::Datas.find(key);
  if (!row) return;
  const char* k = DataKey(key);
  const DataValue& d = *row;
  DataValue v(value);
  if (std::holds_alternative<bool>(d)) {
    if (auto* b = std::get_if<bool>(&v)) {
      Store::SetInt(k, *b ? 1 : 0);
    }
  } else if (std::holds_alternative<int>(d)) {
    if (auto* i = std::get_if<int>(&v)) {
      Store::SetInt(k, *i);
    }
  } else if (std::holds_alternative<float>(d)) {
    if (auto* f = std::get_if<float>(&v)) {
      Store::SetFloat(k, *f);
    }
  } else if (std::holds_alternative<std::string>(d)) {
    if (auto* s = std::get_if<std::string>(&v)) {
      Store::SetString(k, *s);
    }
  } else if (std::holds_alternative<Vector3>(d)) {
    if (auto* p = std::get_if<Vector3>(&v)) {
      // The text keeps one decimal, so an x of 1.26 reads back as 1.3.
      Store::SetString(k, Vector3ToString(*p));
    }
  }
}

// The template bodies live in this source file, so other files can link only to the types
// instantiated here. A new setting type needs its two lines here and a branch in both GetData and
// SetData.
template bool A::GetData<bool>(Data);
template int A::GetData<int>(Data);
template float A::GetData<float>(Data);
template std::string A::GetData<std::string>(Data);
template Vector3 A::GetData<Vector3>(Data);
template void A::SetData<bool>(Data, const bool&);
template void A::SetData<int>(Data, const int&);
template void A::SetData<float>(Data, const float&);
template void A::SetData<std::string>(Data, const std::string&);
template void A::SetData<Vector3>(Data, const Vector3&);

Vector3 A::String2Vector3(const std::string& strVec) {
  std::string_view s = strVec;
  // The brackets go only as a pair at the very ends; a bracket left in place makes its component
  // unreadable, and so 0.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  float c[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    size_t comma = s.find(',');
    c[i] = ParseComponent(s.substr(0, comma));
    // Components that are absent stay 0, so "1,2" gives (1, 2, 0); anything after a third comma is
    // ignored.
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return {c[0], c[1], c[2]};
}

std::string A::Vector3ToString(Vector3 v) {
  return "(" + OneDecimal(v.x) + ", " + OneDecimal(v.y) + ", " + OneDecimal(v.z) + ")";
}

// Path resampling.

std::vector<Vector3> A::PntsSameDisBetPnts(const std::vector<Vector3>& pnts, float dis) {
  std::vector<Vector3> out;
  PntsSameDisBetPnts(pnts, dis, out);
  return out;
}

void A::PntsSameDisBetPnts(const std::vector<Vector3>& pnts, float dis, std::vector<Vector3>& out,
                           std::vector<int>* toward) {
  out.clear();
  if (toward) toward->clear();
  if (pnts.empty()) return;
  // Every point goes through here so that `out` and `toward` stay the same length and share
  // indices.
  auto emit = [&](Vector3 p, size_t k) {
    out.push_back(p);
    if (toward) toward->push_back(static_cast<int>(k));
  };
  Vector3 c = pnts[0];
  emit(c, 0);
  for (size_t k = 1; k < pnts.size(); k++) {
    // `c` is the last point emitted and is not reset at a corner, so distance left over on one leg
    // carries into the next. With x at 0, 2.5 and 5 and `dis` 1, the points are 0, 1, 2, then 3,
    // 4, and the closing one 5; `toward` reads 0, 1, 1, 2, 2, 2.
    while (Vector3::Distance(c, pnts[k]) > dis) {
      c = c + (pnts[k] - c).Normalized() * dis;
      emit(c, k);
    }
  }
  // Added without a distance test, so the last gap may be shorter than `dis`, and a single input
  // point comes out twice.
  emit(pnts.back(), pnts.size() - 1);
}

// Angles and curves.

float A::RepN(float f, float n) { return n >= 0 ? Repeat(f, n) : -Repeat(-f, -n); }
float A::RepAB(float f, float a, float b) { return RepN(f - a, b - a) + a; }
// `cw` chooses whether the full turn runs up or down from `a`; the downward one relies on RepN's
// branch for negative lengths.
float A::Rep(float f, float a, bool cw) { return cw ? RepAB(f, a, a + 360) : RepAB(f, a, a - 360); }

float A::EngineOrReal(float ang, bool isEngine) {
  // Swaps between angles counted anticlockwise from +x and clockwise from +y: 0 becomes 90 and 90
  // becomes 0. The same formula converts both ways.
  if (isEngine) ang = 540 - Repeat(ang + 90, 360);
  // Adding positive zero turns a negative zero into a plain one.
  return Repeat(ang, 360) + 0.0f;
}

float A::Atan2(float y, float x) { return std::atan2(y, x) * RadDeg; }

// Works in the x-y plane, in degrees; z plays no part.
float A::LookForward(Vector3 a, Vector3 b, bool isEngine) {
  return EngineOrReal(Atan2(b.y - a.y, b.x - a.x), isEngine);
}

// The result is not clamped: mapping 10..20 to 0..100 takes 15 to 50 and 25 to 150. `from1` and
// `to1` must differ, since their difference is the divisor.
float A::Remap(float value, float from1, float to1, float from2, float to2) {
  return from2 + (value - from1) / (to1 - from1) * (to2 - from2);
}

// Rises from 0 to 1 at t = 0.5 and falls back as a mirror image: 0.25 and 0.75 both give 0.25.
float A::Spike(float t) {
  if (t <= 0.5f) return EaseIn(t * 2);
  return EaseIn(Flip(t) * 2);
}

Vector3 A::Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Vector3 A::QuadraticLerp(Vector3 a, Vector3 b, Vector3 c, float t) { return Lerp(Lerp(a, b, t), Lerp(b, c, t), t); }
// A cubic Bezier by repeated Lerp: it starts at `a`, ends at `d`, and is only pulled toward `b`
// and `c`.
Vector3 A::CubicCurve(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float t) {
  Vector3 p = QuadraticLerp(a, b, c, t);
  Vector3 q = QuadraticLerp(b, c, d, t);
  return Lerp(p, q, t);
}

// Scene helpers.

Ref<SceneObject> A::Nearest(Vector3 from, const std::vector<Ref<SceneObject>>& ts) {
  if (ts.empty()) return nullptr;
  Ref<SceneObject> result = ts[0];
  float best = 1000;
  for (const Ref<SceneObject>& t : ts) {
    // Null entries are skipped here, but ts[0] is already the fallback, so the result can still be
    // null.
    if (!t) continue;
    float dist = Vector3::Distance(from, t->node()->position());
    if (dist < best) {
      result = t;
      best = dist;
    }
  }
  return result;
}

std::vector<Vector3> A::DistributePos(Vector3 center, int count, float radius) {
  std::vector<Vector3> out;
  // A single point would make the divisor count - 1 below zero.
  if (count == 1) {
    out.push_back(center);
    return out;
  }
  for (int i = 0; i < count; i++) {
    // The square root spreads points evenly by area instead of crowding the centre: 5 points at
    // radius 2 lie 0, 1, 1.41, 1.73 and 2 out.
    float r = radius * std::sqrt(static_cast<float>(i) / static_cast<float>(count - 1));
    float theta = static_cast<float>(i) * 10.159911f;
    out.push_back({center.x + std::cos(theta) * r, center.y, center.z + std::sin(theta) * r});
  }
  return out;
}

Vector3 A::DirToRotatedDir(Vector3 dir, Vector3 towards, float angle) {
  Quaternion q = Quaternion::LookRotation(dir, Vector3::Up());
  // As the right-hand factor this turn applies first, so `towards` is the axis of rotation, taken
  // in the frame of `dir` rather than the world's.
  q = q * Quaternion::AngleAxis(angle, towards);
  return q * Vector3::Forward();
}

void A::HitDir(const Node& t, const Node& other) {
  Vector3 r = t.right(), f = t.forward();
  Vector3 d = other.position() - t.position();
  Log::Debug(Vector3::Dot(r, d) < 0 ? "Is moving right" : "Is moving left");
  Log::Debug(Vector3::Dot(f, d) > 0 ? "Is moving forward" : "Is moving back");
}

// Random, text and lists.

float A::RangeF(float mn, float mx) { return Random::Range(mn, mx); }
int A::RangeI(int mn, int mx) { return Random::Range(mn, mx); }
// `p` is a percentage: 0 or less is never true, 100 or more always is.
bool A::randomChance(int p) { return Random::Range(0, 100) < p; }
bool A::randomBool() { return Random::Range(0, 2) == 0; }
float A::randomSign() { return Random::Range(0, 2) == 1 ? 1.0f : -1.0f; }
int A::LoopInteger(int raw, int clampMax) {
  // INT_MIN % -1 traps; its remainder is 0.
  if (clampMax == -1) return 0;
  // The sign follows `raw`, so -7 with 5 gives -2, not 3; `clampMax` must not be 0.
  return raw % clampMax;
}

std::vector<int> A::RandomPopNumbers(int popCount, int length, bool sort) {
  std::vector<int> out;
  // Each draw removes a number from the pool, so results are distinct. Limiting the count to
  // `length` keeps the pool from running out: 8 asked from 5 gives 5.
  int k = std::max(0, std::min(popCount, length));
  std::vector<int> pool;
  pool.reserve(static_cast<size_t>(std::max(0, length)));
  for (int i = 0; i < length; i++) pool.push_back(i);
  for (int n = 0; n < k; n++) {
    int j = Random::Range(0, static_cast<int>(pool.size()));
    out.push_back(pool[j]);
    pool.erase(pool.begin() + j);
  }
  if (sort) std::sort(out.begin(), out.end());
  return out;
}

std::vector<int> A::RandomPopNumbersExcl(int popCount, int length, const std::vector<int>& excl) {
  std::vector<int> pool;
  for (int i = 0; i < length; i++)
    if (std::find(excl.begin(), excl.end(), i) == excl.end()) pool.push_back(i);
  std::vector<int> out;
  for (int n = 0; n < popCount && !pool.empty(); n++) {
    int j = Random::Range(0, static_cast<int>(pool.size()));
    out.push_back(pool[j]);
    pool.erase(pool.begin() + j);
  }
  return out;
}

// The added numbers are distinct among themselves but may repeat ones already in `orig`.
void A::AddRandomRangeToList(std::vector<int>& orig, int count, int rangeTo) {
  std::vector<int> numbers = RandomPopNumbers(count, rangeTo, false);
  orig.insert(orig.end(), numbers.begin(), numbers.end());
}

Color A::HexToColor(const std::string& st) {
  Color c = Color::White();
  // Parsed into a separate colour so that a failed parse returns plain white.
  Color parsed;
  if (Color::ParseHtmlString(st, parsed)) c = parsed;
  return c;
}

Color A::ChangeHSV(Color col, float val, int which) {
  float h, s, v;
  Color::RGBToHSV(col, h, s, v);
  if (which == 0)
    h = val;
  else if (which == 1)
    s = val;
  else
    v = val;
  Color out = Color::HSVToRGB(h, s, v);
  // The conversion works on hue, saturation and value alone, so the transparency of `col` is not
  // kept.
  out.a = 1;
  return out;
}

std::string A::TimeStr(float time) {
  // The duration type holds about +-9.2e11 seconds; NaN counts as none.
  constexpr double kMaxSeconds = 922337203685.0;
  // The clamp must come before the cast, because converting a double outside the range of long
  // long is undefined. floor rounds down, so 75.9 counts as 75 and -0.5 as -1.
  double t = std::isnan(time) ? 0.0 : std::clamp(std::floor(static_cast<double>(time)), -kMaxSeconds, kMaxSeconds);
  long long n = static_cast<long long>(t);
  bool negative = n < 0;
  unsigned long long a = negative ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
  unsigned long long days = a / 86400, hours = a / 3600 % 24, minutes = a / 60 % 60, seconds = a % 60;
  auto two = [](unsigned long long x) {
    std::string s = std::to_string(x);
    return s.size() < 2 ? "0" + s : s;
  };
  std::string text = negative ? "-" : "";
  if (days > 0) text += std::to_string(days) + ".";
  text += two(hours) + ":" + two(minutes) + ":" + two(seconds);
  return text.size() > 3 ? text.substr(3) : std::string();
}

void A::CreateDirectory(const std::string& path) {
  if (!Files::DirectoryExists(path)) Files::CreateDirectories(path);
}

}  // namespace volley
