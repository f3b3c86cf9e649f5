/*
 * Turns a clip's JSON into bone curves and events, and samples those curves at a given time. Parse
 * checks the document piece by piece and gives up at the first one it can't accept, so a clip it
 * returns has rising key times and events sorted by time. It reads the length first, because key
 * and event times are checked against it. Both samplers use Locate to find the key at or before
 * the asked time, starting from a cursor the caller keeps; nothing else changes while sampling.
 * Parse runs PrepareRotationSpans once a bone's rotations are complete, and SampleRotation relies
 * on the result.
 */
#include "platform/animation/clip.h"
#include "platform/core/json.h"

#include <algorithm>
#include <cmath>

namespace volley {

namespace {

Vector3 ReadVector(const JsonDoc& doc, const Json& v, const std::string& ptr, const std::string& item) {
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
    JsonExpect(doc, ptr, item, "three numbers [x, y, z]", v);
  Vector3 out{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
  // Checked after the narrowing to float: 1e300 is a valid JSON number but doesn't fit a float.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z))
    JsonExpect(doc, ptr, item, "finite numbers", v);
  return out;
}

// [[time, [x, y, z]], ...] with times rising within 0..length.
void ReadKeys(const JsonDoc& doc, const Json& keys, const std::string& ptr, const std::string& item, float length,
              std::vector<float>& times, std::vector<Vector3>& values) {
  // As an empty list is refused, empty times after a load mean that the member was absent.
  if (!keys.is_array() || keys.empty()) JsonExpect(doc, ptr, item, "a non-empty list of [time, [x, y, z]] keys", keys);
  for (size_t i = 0; i < keys.size(); i++) {
    std::string kp = JsonPointerChild(ptr, i);
    std::string kitem = item + " key " + std::to_string(i);
    const Json& k = keys[i];
    if (!k.is_array() || k.size() != 2 || !k[0].is_number()) JsonExpect(doc, kp, kitem, "[time, [x, y, z]]", k);
    float t = k[0].get<float>();
    if (!(t >= 0 && t <= length)) JsonExpect(doc, kp, kitem, "a time within 0.." + JsonShown(Json(length)), k[0]);
    // Equal times are refused too, since sampling divides by the gap between neighbouring keys.
    // The test is on floats, so two file times that round to the same float also count as equal.
    if (!times.empty() && !(t > times.back()))
      JsonExpect(doc, kp, kitem, "a time after the previous key's " + JsonShown(Json(times.back())), k[0]);
    times.push_back(t);
    values.push_back(ReadVector(doc, k[1], JsonPointerChild(kp, 1), kitem));
  }
}

// Gives the last key whose time is at most t, or key 0 when t is before them all; times must not
// be empty. With keys at 0, 0.5 and 1, t = 0.7 moves the cursor from 0 to 1. If t then wraps to
// 0.2, key 1 lies ahead of it and the search restarts from 0.
int Locate(const std::vector<float>& times, float t, int& cursor) {
  int n = static_cast<int>(times.size());
  // The range tests come first, so a cursor left over from a longer curve is never used as an
  // index.
  if (cursor < 0 || cursor >= n || times[static_cast<size_t>(cursor)] > t) cursor = 0;
  while (cursor + 1 < n && times[static_cast<size_t>(cursor) + 1] <= t) cursor++;
  return cursor;
}

}  // namespace

int AnimationClip::FindCurve(const std::string& bone) const {
  for (size_t i = 0; i < curves.size(); i++)
    if (curves[i].bone == bone) return static_cast<int>(i);
  return -1;
}

Quaternion AnimationClip::SampleRotation(const BoneCurve& c, float t, int& cursor) {
  const auto& ts = c.rotationTimes;
  if (ts.empty()) return Quaternion::Identity();
  int i = Locate(ts, t, cursor);
  size_t k = static_cast<size_t>(i);
  // Outside the keys the nearest end key holds: the last one after the end, the first one before
  // the start. Past this line key k + 1 exists and t lies strictly between the two.
  if (k + 1 >= ts.size() || t <= ts[k]) return c.rotations[k];
  // With keys at 0.5 and 1, t = 0.6 gives f = 0.2.
  float f = (t - ts[k]) / (ts[k + 1] - ts[k]);
  if (k >= c.rotationSpans.size()) return Quaternion::SlerpUnclamped(c.rotations[k], c.rotations[k + 1], f);
  // The same slerp as SlerpUnclamped, with its acos and division done at load.
  const Quaternion& a = c.rotations[k];
  const Quaternion& b = c.rotations[k + 1];
  const BoneCurve::Span& s = c.rotationSpans[k];
  // The keys are nearly equal here, so a plain lerp is close enough, but its result is shorter
  // than a unit quaternion and has to be normalized.
  if (s.angle == 0)
    return Quaternion(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f)
        .Normalized();
  // The weights are 1 and 0 at f = 0, and 0 and 1 at f = 1. For an angle of 60 degrees and f = 0.5
  // both are sin 30 / sin 60, about 0.577.
  float wa = std::sin((1 - f) * s.angle) * s.inverseSine, wb = std::sin(f * s.angle) * s.inverseSine;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// Makes one span fewer than there are keys, so a single key has none. Run it again after changing
// rotations, or SampleRotation goes on using the old angles.
void BoneCurve::PrepareRotationSpans() {
  rotationSpans.clear();
  for (size_t k = 0; k + 1 < rotations.size(); k++) {
    // Neighbouring keys share a hemisphere (Parse sees to it), so no flip here.
    float d = Quaternion::Dot(rotations[k], rotations[k + 1]);
    Span s;
    // Above 0.9995 the span keeps its zero angle. That is about 1.8 degrees between the
    // quaternions, or 3.6 degrees of turn, where the sine is too small to divide by precisely. It
    // also keeps a dot product rounded to just over 1 away from acos.
    if (d >= 0 && d <= 0.9995f) {
      s.angle = std::acos(d);
      s.inverseSine = 1 / std::sin(s.angle);
    } else if (d < 0) {
      // Not prepared by Parse: leave the whole curve to SlerpUnclamped.
      rotationSpans.clear();
      return;
    }
    rotationSpans.push_back(s);
  }
}

// Without position keys this gives zero, not the bone's bind value, so a caller has to check
// positionTimes before using the result.
Vector3 AnimationClip::SamplePosition(const BoneCurve& c, float t, int& cursor) {
  const auto& ts = c.positionTimes;
  if (ts.empty()) return Vector3::Zero();
  int i = Locate(ts, t, cursor);
  size_t k = static_cast<size_t>(i);
  if (k + 1 >= ts.size() || t <= ts[k]) return c.positions[k];
  float f = (t - ts[k]) / (ts[k + 1] - ts[k]);
  return Vector3::LerpUnclamped(c.positions[k], c.positions[k + 1], f);
}

std::unique_ptr<AnimationClip> AnimationClip::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  JsonDoc doc = LoadJsonFile(fullPath, shownName);
  auto clip = Parse(doc);
  clip->name = shownName;
  return clip;
}

std::unique_ptr<AnimationClip> AnimationClip::Parse(const JsonDoc& doc) {
  auto clip = std::make_unique<AnimationClip>();
  clip->name = doc.file;
  const Json& root = doc.root;
  if (!root.is_object()) JsonExpect(doc, "", "clip", "an object with \"length\" and \"bones\"", root);
  // Unknown keys are refused, so a misspelt "events" is reported instead of quietly giving a clip
  // without events.
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "length" && it.key() != "loop" && it.key() != "bones" && it.key() != "events")
      JsonExpect(doc, JsonPointerChild("", it.key()), "clip",
                 "one of \"length\", \"loop\", \"bones\", \"events\" (unknown key '" + it.key() + "')", it.value());

  const Json& len = RequireMember(doc, root, "", "length");
  if (!len.is_number() || !(len.get<double>() > 0) || !std::isfinite(len.get<double>()))
    JsonExpect(doc, "/length", "clip length", "a positive number of seconds", len);
  clip->length = len.get<float>();
  if (auto l = root.find("loop"); l != root.end()) {
    if (!l->is_boolean()) JsonExpect(doc, "/loop", "clip loop flag", "true or false", *l);
    clip->loop = l->get<bool>();
  }

  const Json& bones = RequireMember(doc, root, "", "bones");
  // The member is required, but an empty object passes: a clip may carry only a length and events.
  if (!bones.is_object()) JsonExpect(doc, "/bones", "clip bones", "an object of bone names", bones);
  for (auto it = bones.begin(); it != bones.end(); ++it) {
    std::string bp = JsonPointerChild("/bones", it.key());
    std::string item = "bone '" + it.key() + "'";
    const Json& b = it.value();
    if (!b.is_object()) JsonExpect(doc, bp, item, "an object with \"rotation\" and/or \"position\" keys", b);
    BoneCurve c;
    c.bone = it.key();
    for (auto k = b.begin(); k != b.end(); ++k) {
      std::string kp = JsonPointerChild(bp, k.key());
      if (k.key() == "rotation") {
        std::vector<Vector3> euler;
        ReadKeys(doc, k.value(), kp, item + " rotation", clip->length, c.rotationTimes, euler);
        // Each key is compared with the last one stored, which may itself have been negated, so
        // the sign carries on down the curve. A quaternion and its negative are the same rotation,
        // so no key's pose changes.
        for (Vector3 e : euler) {
          Quaternion q = Quaternion::Euler(e);
          // Neighbouring keys on the same hemisphere, so slerp takes the short way.
          if (!c.rotations.empty() && Quaternion::Dot(c.rotations.back(), q) < 0) q = {-q.x, -q.y, -q.z, -q.w};
          c.rotations.push_back(q);
        }
      } else if (k.key() == "position") {
        ReadKeys(doc, k.value(), kp, item + " position", clip->length, c.positionTimes, c.positions);
      } else {
        JsonExpect(doc, kp, item, "\"rotation\" or \"position\" (unknown key '" + k.key() + "')", k.value());
      }
    }
    if (c.rotationTimes.empty() && c.positionTimes.empty())
      JsonExpect(doc, bp, item, "\"rotation\" and/or \"position\" keys", b);
    // Has to follow the loop, when all the rotations are in and their signs are settled.
    c.PrepareRotationSpans();
    clip->curves.push_back(std::move(c));
  }

  if (auto ev = root.find("events"); ev != root.end()) {
    if (!ev->is_array()) JsonExpect(doc, "/events", "clip events", "a list of {\"time\", \"function\"}", *ev);
    for (size_t i = 0; i < ev->size(); i++) {
      std::string ep = JsonPointerChild("/events", i);
      std::string item = "event " + std::to_string(i);
      const Json& e = (*ev)[i];
      if (!e.is_object()) JsonExpect(doc, ep, item, "an object {\"time\", \"function\"}", e);
      const Json& t = RequireMember(doc, e, ep, "time");
      if (!t.is_number() || !(t.get<float>() >= 0 && t.get<float>() <= clip->length))
        JsonExpect(doc, JsonPointerChild(ep, "time"), item, "a time within 0.." + JsonShown(Json(clip->length)), t);
      const Json& f = RequireMember(doc, e, ep, "function");
      if (!f.is_string() || f.get<std::string>().empty())
        JsonExpect(doc, JsonPointerChild(ep, "function"), item, "the name of a method", f);
      MethodName method = MethodName::Registered(f.get<std::string>());
      if (!method.bound())
        JsonExpect(doc, JsonPointerChild(ep, "function"), item,
                   "the name of a public method a component type registers ('" + method.text() + "' is none)", f);
      clip->events.push_back({t.get<float>(), method});
    }
    // Stable, so events at the same time stay in file order.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  }
  return clip;
}

}  // namespace volley
