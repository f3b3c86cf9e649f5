// The game's static helpers: pointer-over-interface test, stored settings,
// path resampling, geometry, easing, random selections, colours and text.
#pragma once

#include <string>
#include <vector>

#include "flow/data.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace volley {

class Node;
class SceneObject;
class InterfaceRect;
class RigidBody;
class BoxCollider;

class A {
 public:
  A() = delete;

  static constexpr float RadDeg = 57.29578f;

  // Pointer over an interface element tagged "Untagged".
  static bool IsOverUI();

  // Stored settings, typed by their default in GameController::Datas.
  // T is bool, int, float, std::string or Vector3.
  template <class T>
  static T GetData(Data key);
  template <class T>
  static void SetData(Data key, const T& value);
  static void SetData(Data key, const char* value) { SetData(key, std::string(value)); }
  // "(x, y, z)" or "x,y,z"; a full stop is the decimal point in any locale.
  static Vector3 String2Vector3(const std::string& strVec);
  // "(1.0, 2.5, -3.0)": one decimal, full stop, any locale.
  static std::string Vector3ToString(Vector3 v);

  // Most points a resampled path holds, its last input point included: far
  // more than a path drawn across the field needs, and a bound whatever the
  // points are.
  static constexpr size_t kMaxPathPoints = 8192;
  // Points exactly `dis` apart along straight steps toward each input point,
  // at most kMaxPathPoints; the last input point always ends the path.
  static std::vector<Vector3> PntsSameDisBetPnts(const std::vector<Vector3>& pnts, float dis);
  // The same points written into `out`, reusing its storage, for callers that
  // resample every frame. toward[j], when asked for, is the index of the input
  // point that point j was stepping toward (0 for the first point).
  static void PntsSameDisBetPnts(const std::vector<Vector3>& pnts, float dis, std::vector<Vector3>& out,
                                 std::vector<int>* toward = nullptr);

  // Angles and curves.
  static int Sign(bool a) { return a ? 1 : -1; }
  static float RepN(float f, float n);
  static float RepAB(float f, float a, float b);
  static float Rep(float f, float a, bool cw);
  static float EngineOrReal(float ang, bool isEngine);
  static float Atan2(float y, float x);
  static float LookForward(Vector3 a, Vector3 b, bool isEngine);
  static float NormalAngle(float raw) { return raw > 180 ? raw - 360 : raw; }
  static float Remap(float value, float from1, float to1, float from2, float to2);
  static float EaseIn(float t) { return t * t; }
  static float Spike(float t);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);
  static Vector3 QuadraticLerp(Vector3 a, Vector3 b, Vector3 c, float t);
  static Vector3 CubicCurve(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float t);
  static Vector3 Median(Vector3 v0, Vector3 v1) { return (v0 + v1) * 0.5f; }
  static Vector3 NullifyX(Vector3 v) { return {0, v.y, v.z}; }
  static Vector3 NullifyY(Vector3 v) { return {v.x, 0, v.z}; }
  static Vector3 NullifyZ(Vector3 v) { return {v.x, v.y, 0}; }
  static Vector3 ChangeX(float x, Vector3 v) { return {x, v.y, v.z}; }
  static Vector3 ChangeY(float y, Vector3 v) { return {v.x, y, v.z}; }
  static Vector3 ChangeZ(float z, Vector3 v) { return {v.x, v.y, z}; }
  static Vector3 ChangeXY(float x, float y, Vector3 v) { return {x, y, v.z}; }
  static Vector3 ChangeXZ(float x, float z, Vector3 v) { return {x, v.y, z}; }
  static Vector3 ChangeYZ(float y, float z, Vector3 v) { return {v.x, y, z}; }

  // Screen and world, through the main camera; the zero vector when there
  // is no camera or the ray misses the plane.
  static Vector3 ViewportToWorld(float x, float y);
  static Vector3 ScreenToWorld(float x, float y);
  static Vector2 GetWorldPositionOfCanvasElement(const InterfaceRect& element);

  // Scene helpers.
  // ts[0] unless a live element lies strictly nearer than 1000 units.
  static Ref<SceneObject> Nearest(Vector3 from, const std::vector<Ref<SceneObject>>& ts);
  static std::vector<Vector3> DistributePos(Vector3 center, int count, float radius);
  static Vector3 DirToRotatedDir(Vector3 dir, Vector3 towards, float angle);
  static void HitDir(const Node& t, const Node& other);
  // Impulses away from `center`, each of `force` +-25 %.
  static void ApplyExplosion(const std::vector<RigidBody*>& rbs, Vector3 center, float force);
  // A box collider around the renderers below `parentObject`, fitted in its
  // own space; the object ends where it was.
  static BoxCollider* FitColliderToChildren(SceneObject* parentObject, bool skinMesh);

  // Random, text and lists.
  static float RangeF(float mn, float mx);
  static int RangeI(int mn, int mx);
  static bool randomChance(int p);
  static bool randomBool();
  static float randomSign();
  static int LoopInteger(int raw, int clampMax);
  static std::vector<int> RandomPopNumbers(int popCount, int length, bool sort);
  static std::vector<int> RandomPopNumbersExcl(int popCount, int length, const std::vector<int>& excl);
  static void AddRandomRangeToList(std::vector<int>& orig, int count, int rangeTo);
  static Color HexToColor(const std::string& st);
  static Color ChangeHSV(Color col, float val, int which);
  static std::string TimeStr(float time);
  static void CreateDirectory(const std::string& path);

 private:
  static float Flip(float x) { return 1 - x; }
};

}  // namespace volley
