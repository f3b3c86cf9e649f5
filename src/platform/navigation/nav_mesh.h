// A walkable mesh built with Recast from a plain triangle soup, and the
// Detour queries on it. Knows nothing about the scene; NavMeshSurface feeds
// it the scene's geometry and NavigationServer runs the crowd on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace volley {

// World-space triangles; indices are three per triangle. Recast sees
// surfaces, not volumes, so closed shapes (boxes, spheres, capsules) are
// also listed as solids: ground inside a solid's footprint and height is
// not walkable, whatever room the solid leaves under its roof.
struct NavGeometry {
  struct Solid {
    std::vector<Vector2> footprint;  // convex, (x, z), counter-clockwise
    float minY = 0, maxY = 0;
  };
  std::vector<Vector3> vertices;
  std::vector<int> indices;
  std::vector<Solid> solids;

  // A convex volume spanned by `points` (its footprint is their hull).
  void AddSolid(const std::vector<Vector3>& points);

  // Walkable only when cross(b - a, c - a) points up.
  void AddTriangle(Vector3 a, Vector3 b, Vector3 c);
  // A box of `size` around `center`, both in the space of `toWorld`; also a solid.
  void AddBox(const Matrix4& toWorld, Vector3 center, Vector3 size);
  // A flat rectangle facing up, of `size` (x, z) around `center`.
  void AddQuad(const Matrix4& toWorld, Vector3 center, Vector2 size);
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
  bool empty() const { return indices.empty(); }
};

struct NavBuildSettings {
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  float agentClimb = 0.4f;
  float agentMaxSlope = 45;  // degrees
  float cellSize = 0.3f;
  float cellHeight = 0.1f;
  // Islands smaller than this many square units are dropped.
  float minRegionArea = 1.0f;
  // Refuses geometry whose grid would be larger than this many cells.
  long long maxCells = 16LL * 1024 * 1024;
};

class NavMeshData {
 public:
  ~NavMeshData();
  NavMeshData(const NavMeshData&) = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  // Null when the geometry yields no walkable polygon or the settings are
  // unusable; `why` then says what went wrong. The field is built in
  // square tiles on worker threads, all joined before this returns.
  static std::unique_ptr<NavMeshData> Build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                            std::string* why = nullptr);
  // Where built tiles are kept between runs (nav_tile_cache.h); empty, the
  // default, keeps them only for the next build in this process.
  static void SetCacheFolder(const std::string& folder);
  // The next build of the last build's input reads it afresh.
  static void ForgetLastBuild();
  // Makes a kept tiles file's size and checksum fit what it holds again:
  // tests damage a file behind the checksum's back, as a faulty writer would.
  static void ResealCacheFile(std::vector<unsigned char>& file);

  // Where this mesh's tiles came from.
  enum class Source { Recast, LastBuild, CacheFolder };
  Source source() const { return source_; }

  int polygonCount() const { return polygonCount_; }
  // Sum of the walkable polygons' areas seen from above.
  float walkableArea() const { return walkableArea_; }
  Bounds bounds() const { return bounds_; }
  const NavBuildSettings& settings() const { return settings_; }

  // The closest point of the mesh to `p`, searching ever wider boxes up to
  // the whole mesh. False only when the mesh is empty.
  bool NearestPoint(Vector3 p, Vector3& out) const;
  // As above but only within `maxDistance` (horizontal and vertical box).
  bool SamplePosition(Vector3 p, float maxDistance, Vector3& out) const;
  // Corner points of the shortest path from `from` to `to` (both snapped to
  // the mesh); empty when either is off the mesh. `complete` is false when
  // `to` cannot be reached and the path ends at the closest reachable point.
  std::vector<Vector3> FindPath(Vector3 from, Vector3 to, bool* complete = nullptr) const;

  // Detour's mesh (a dtNavMesh*), for benchmarks that drive Detour itself
  // on this mesh. Opaque here, so that this header needs no Detour one.
  void* nativeMesh() const;
  // The mesh and its query, typed in the module's internal/detour_parts.h.
  struct Detour;
  const Detour& detour() const { return *detour_; }

 private:
  NavMeshData();
  std::unique_ptr<Detour> detour_;
  int polygonCount_ = 0;
  float walkableArea_ = 0;
  Bounds bounds_;
  NavBuildSettings settings_;
  Source source_ = Source::Recast;
};

}  // namespace volley
