/*
 * Turns level geometry into a Detour navigation mesh and answers position and path queries on it.
 * Geometry is gathered as a triangle soup plus solids, and Build checks it, derives the grid and
 * forms a key from the whole input. Equal keys reuse the tiles remembered in the process;
 * otherwise they come from the cache folder or from Recast, one square of cells at a time on
 * several threads. The remembered tiles sit behind one lock that Build holds until it returns.
 * Queries go through Nearest, which snaps a point to a polygon before anything else is asked of
 * Detour.
 */
#include "platform/navigation/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/library_time.h"
#include "platform/navigation/internal/detour_parts.h"
#include "platform/navigation/internal/nav_tile_cache.h"

namespace volley {

// Each triangle gets three vertices of its own, even where it shares corners with a neighbour, so
// the new indices are just the next three numbers.
void NavGeometry::AddTriangle(Vector3 a, Vector3 b, Vector3 c) {
  int base = static_cast<int>(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

// Keeps a solid as its outline seen from above plus its lowest and highest y. A tilted shape
// therefore counts as filled over its whole outline and height range. Nothing is added for fewer
// than three points, or when they fall on one line seen from above.
void NavGeometry::AddSolid(const std::vector<Vector3>& points) {
  if (points.size() < 3) return;
  Solid solid;
  solid.minY = solid.maxY = points[0].y;
  std::vector<Vector2> p;
  for (Vector3 v : points) {
    solid.minY = std::min(solid.minY, v.y);
    solid.maxY = std::max(solid.maxY, v.y);
    p.emplace_back(v.x, v.z);
  }
  // Monotone chain hull.
  std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  // Above zero when o, a, b turn left. Popping on zero as well drops repeated points and points in
  // the middle of an edge, so the outline holds true corners.
  auto cross = [](Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  std::vector<Vector2> hull(2 * p.size());
  // The number of points on the hull so far; entries past it are leftovers of popped points. Both
  // chains together need less than the 2 * p.size() slots reserved.
  size_t k = 0;
  for (size_t i = 0; i < p.size(); i++) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) k--;
    hull[k++] = p[i];
  }
  // The way back builds the other chain. With t at k + 1 the finished first chain cannot be
  // popped: if it has 3 points, popping needs k of at least 4, so its last point stays as the
  // start of this one.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; i--) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) k--;
    hull[k++] = p[i - 1];
  }
  // The second chain ends on the point the first began with, so the last entry is a duplicate and
  // is dropped.
  hull.resize(k > 0 ? k - 1 : 0);
  if (hull.size() < 3) return;  // no footprint
  solid.footprint = std::move(hull);
  solids.push_back(std::move(solid));
}

void NavGeometry::AddBox(const Matrix4& toWorld, Vector3 center, Vector3 size) {
  Vector3 h = size * 0.5f;
  int base = static_cast<int>(vertices.size());
  // The bits of i pick the side on each axis: 1 for +x, 2 for +y, 4 for +z. Corner 5 is thus +x,
  // -y, +z, and the face table below relies on this numbering.
  for (int i = 0; i < 8; i++) {
    Vector3 corner(center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                   center.z + ((i & 4) ? h.z : -h.z));
    vertices.push_back(toWorld.MultiplyPoint3x4(corner));
  }
  // The corners are already in world space here, as the solid must be: BuildTile compares it with
  // the world-space grid without any matrix.
  AddSolid(std::vector<Vector3>(vertices.begin() + base, vertices.end()));
  // Faces wound so their normals point out (Recast's walkable test uses the normal).
  static const int kFaces[12][3] = {
      {2, 6, 7}, {2, 7, 3},  // +y
      {0, 1, 5}, {0, 5, 4},  // -y
      {1, 3, 7}, {1, 7, 5},  // +x
      {0, 4, 6}, {0, 6, 2},  // -x
      {4, 5, 7}, {4, 7, 6},  // +z
      {0, 2, 3}, {0, 3, 1},  // -z
  };
  for (auto& f : kFaces) indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
}

// The quad lies flat in its local xz plane, so size.y is its extent along z. The winding makes the
// normal point to local +y, which Recast needs to see it as ground. It has no volume, so no solid
// is recorded.
void NavGeometry::AddQuad(const Matrix4& toWorld, Vector3 center, Vector2 size) {
  float hx = size.x * 0.5f, hz = size.y * 0.5f;
  int base = static_cast<int>(vertices.size());
  vertices.push_back(toWorld.MultiplyPoint3x4(center + Vector3(-hx, 0, -hz)));
  vertices.push_back(toWorld.MultiplyPoint3x4(center + Vector3(hx, 0, -hz)));
  vertices.push_back(toWorld.MultiplyPoint3x4(center + Vector3(hx, 0, hz)));
  vertices.push_back(toWorld.MultiplyPoint3x4(center + Vector3(-hx, 0, hz)));
  indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

NavMeshData::NavMeshData() : detour_(std::make_unique<Detour>()) {}

// The query holds a pointer to the mesh, so it goes first. The tiles go with the mesh, since Build
// adds them with DT_TILE_FREE_DATA.
NavMeshData::~NavMeshData() {
  dtFreeNavMeshQuery(detour_->query);
  dtFreeNavMesh(detour_->mesh);
}

// The mesh stays owned by this object; the pointer is dead once the object is destroyed.
void* NavMeshData::nativeMesh() const { return detour_->mesh; }

namespace {

// Set on walkable polygons in BuildTile. Detour's default filter passes over a polygon whose flags
// are all zero, so without it queries would find nothing.
constexpr unsigned short kWalkFlag = 1;
// Bounds both the polygons in a path and the corners in the straightened result.
constexpr int kMaxPathPolys = 512;
// Tiles of this many cells a side; a 40 by 80 field at 0.3 is six of them.
constexpr int kTileCells = 96;
// The calling thread counts as one of these.
constexpr int kMaxThreads = 8;

// Owns Recast's intermediate products for one build.
struct RecastScratch {
  // Everything starts null and Recast's free functions accept null, so BuildTile can return at any
  // step and still release just what it had made.
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastScratch() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Returns an empty string when the settings can be used. The tests are written as !(x >= 0) rather
// than x < 0 because every comparison with NaN is false, so NaN is turned down too.
std::string CheckSettings(const NavBuildSettings& s) {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!positive(s.cellSize)) return "cellSize must be above 0";
  if (!positive(s.cellHeight)) return "cellHeight must be above 0";
  if (!positive(s.agentHeight)) return "agentHeight must be above 0";
  if (!(s.agentRadius >= 0) || !std::isfinite(s.agentRadius)) return "agentRadius must be 0 or more";
  if (!(s.agentClimb >= 0) || !std::isfinite(s.agentClimb)) return "agentClimb must be 0 or more";
  if (!(s.agentMaxSlope >= 0 && s.agentMaxSlope < 90)) return "agentMaxSlope must be from 0 to below 90 degrees";
  if (!(s.minRegionArea >= 0) || !std::isfinite(s.minRegionArea)) return "minRegionArea must be 0 or more";
  return {};
}

}  // namespace

namespace {

// What every tile's build reads; shared between threads, never written.
struct BuildInput {
  // Borrowed from Build's caller, like the settings; both must outlive the worker threads, which
  // BuildTiles ensures by joining them before it returns.
  const NavGeometry* geometry;
  const NavBuildSettings* settings;
  std::vector<float> verts;
  // One entry per triangle, filled only when Recast has to run.
  std::vector<unsigned char> areas;
  rcConfig base;  // the whole field's grid and the agent's cell counts
  int tileCells;
};

struct TileResult {
  // Allocated by Detour and owned by this result until BuildTiles copies the bytes and frees it.
  unsigned char* data = nullptr;
  int size = 0;
  int polygons = 0;
  float area = 0;
  // Starts inside out, so the first vertex sets both ends.
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  std::string error;
};

// One tile of the field, with a border of cells around it so that tiles
// meet edge to edge. A tile without walkable ground leaves `data` null.
void BuildTile(const BuildInput& in, int tx, int ty, TileResult& out) {
  const NavBuildSettings& s = *in.settings;
  rcConfig cfg = in.base;
  cfg.tileSize = in.tileCells;
  // Erosion eats walkableRadius cells in from the rim of the grid. The border, a little wider than
  // that, takes the loss, so the tile's own cells come out as if the neighbouring ground were
  // there.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
  // At 0.3 a cell and a radius of 2 cells the border is 5, so tw is 28.8 and pad 1.5. Tile 1 then
  // spans 27.3 to 59.1 from the field's corner, which is the 106 cells of width. The y range stays
  // the whole field's, so heights count from the same base in all tiles.
  const float tw = static_cast<float>(cfg.tileSize) * cfg.cs, pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  cfg.bmin[0] = in.base.bmin[0] + static_cast<float>(tx) * tw - pad;
  cfg.bmin[2] = in.base.bmin[2] + static_cast<float>(ty) * tw - pad;
  cfg.bmax[0] = in.base.bmin[0] + static_cast<float>(tx + 1) * tw + pad;
  cfg.bmax[2] = in.base.bmin[2] + static_cast<float>(ty + 1) * tw + pad;

  // A context of its own for each tile, with logging and timers off, so threads share nothing that
  // is written.
  rcContext ctx(false);
  RecastScratch r;
  const NavGeometry& g = *in.geometry;
  const int nverts = static_cast<int>(g.vertices.size()), ntris = g.triangleCount();
  r.hf = rcAllocHeightfield();
  if (!r.hf || !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    out.error = "out of memory for the height field";
    return;
  }
  if (!rcRasterizeTriangles(&ctx, in.verts.data(), nverts, g.indices.data(), in.areas.data(), ntris, *r.hf,
                            cfg.walkableClimb)) {
    out.error = "the triangles could not be rasterised";
    return;
  }
  // These change the spans' walkable marks in place, so they must run before the compact field is
  // made from them. Low obstacles come first: a kerb within climbing height becomes walkable, and
  // is then judged by the ledge and headroom filters like any other floor.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf)) {
    out.error = "out of memory for the compact height field";
    return;
  }
  rcFreeHeightField(r.hf);
  // Freed early because it is large and no longer read; cleared so the destructor does not free it
  // again.
  r.hf = nullptr;
  // No ground here is a normal result: data stays null and error empty. The same holds for the
  // returns on no contours and no polygons below.
  if (r.chf->spanCount == 0) return;
  // Floors inside a solid are not floors; its roof stays walkable.
  for (const NavGeometry::Solid& solid : g.solids) {
    // Stopping one and a half cells short of the top keeps the roof out of the marked range. With
    // a cell height of 0.2 and a climb of 0.4, a solid from 0 to 1 closes floors from -0.4 to 0.7.
    float top = solid.maxY - s.cellHeight * 1.5f;
    // A solid too thin for that leaves an empty range. With no climb and cells 0.2 high, that is
    // one thinner than 0.3.
    if (top < solid.minY - s.agentClimb) continue;
    std::vector<float> poly;
    for (Vector2 q : solid.footprint) poly.insert(poly.end(), {q.x, 0.0f, q.y});
    rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(solid.footprint.size()), solid.minY - s.agentClimb, top,
                         RC_NULL_AREA, *r.chf);
  }
  // Comes after the solids are cut out, so the agent's radius is kept clear around them as well as
  // around walls and ledges.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) {
    out.error = "the walkable area could not be eroded by the agent radius";
    return;
  }
  // The monotone method needs no distance field, so none is built first. It also marks the border
  // cells, which then get no polygons.
  if (!rcBuildRegionsMonotone(&ctx, *r.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    out.error = "the walkable regions could not be built";
    return;
  }
  r.cset = rcAllocContourSet();
  if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset)) {
    out.error = "the region contours could not be built";
    return;
  }
  if (r.cset->nconts == 0) return;
  r.pmesh = rcAllocPolyMesh();
  if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh)) {
    out.error = "the polygon mesh could not be built";
    return;
  }
  if (r.pmesh->npolys == 0) return;
  r.dmesh = rcAllocPolyMeshDetail();
  if (!r.dmesh ||
      !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *r.dmesh)) {
    out.error = "the detail mesh could not be built";
    return;
  }

  const int nvp = r.pmesh->nvp;
  for (int i = 0; i < r.pmesh->npolys; i++) {
    // Each polygon takes 2 * nvp entries: its vertex indices, padded with RC_MESH_NULL_IDX, then
    // its neighbours. Only the first half is read here.
    const unsigned short* p = &r.pmesh->polys[static_cast<size_t>(i) * nvp * 2];
    if (r.pmesh->areas[i] == RC_WALKABLE_AREA) r.pmesh->flags[i] = kWalkFlag;
    int n = 0;
    while (n < nvp && p[n] != RC_MESH_NULL_IDX) n++;
    // Twice the polygon's area by the shoelace sum, in cells seen from above. A square of 10 by 10
    // cells gives 200, and at 0.3 a cell that is 100 * 0.09 = 9 square units. Slopes count by
    // their footprint.
    float twice = 0;
    for (int k = 0; k < n; k++) {
      const unsigned short* a = &r.pmesh->verts[static_cast<size_t>(p[k]) * 3];
      const unsigned short* b = &r.pmesh->verts[static_cast<size_t>(p[(k + 1) % n]) * 3];
      twice += static_cast<float>(a[0]) * b[2] - static_cast<float>(b[0]) * a[2];
    }
    out.area += std::fabs(twice) * 0.5f * cfg.cs * cfg.cs;
  }
  // Rasterising lifts every floor by up to one cell; floors on cell
  // boundaries (the usual flat ground) come back to their true height.
  for (int i = 0; i < r.dmesh->nverts; i++) r.dmesh->verts[i * 3 + 1] -= cfg.ch;

  dtNavMeshCreateParams params;
  // Zero also means no off-mesh links, whose fields are not set below.
  std::memset(&params, 0, sizeof(params));
  params.verts = r.pmesh->verts;
  params.vertCount = r.pmesh->nverts;
  params.polys = r.pmesh->polys;
  params.polyAreas = r.pmesh->areas;
  params.polyFlags = r.pmesh->flags;
  params.polyCount = r.pmesh->npolys;
  params.nvp = r.pmesh->nvp;
  params.detailMeshes = r.dmesh->meshes;
  params.detailVerts = r.dmesh->verts;
  params.detailVertsCount = r.dmesh->nverts;
  params.detailTris = r.dmesh->tris;
  params.detailTriCount = r.dmesh->ntris;
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  // Detour finds neighbours by these numbers, so they must agree with the origin and tile width
  // that Build gives the mesh.
  params.tileX = tx;
  params.tileY = ty;
  params.tileLayer = 0;
  rcVcopy(params.bmin, r.pmesh->bmin);
  rcVcopy(params.bmax, r.pmesh->bmax);
  // The polygon vertices are stored as cell steps from bmin, so lowering the box lowers them by
  // the same cell as the detail vertices above.
  params.bmin[1] -= cfg.ch;
  params.bmax[1] -= cfg.ch;
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  if (!dtCreateNavMeshData(&params, &out.data, &out.size)) {
    out.error = "a navigation tile is too large (" + std::to_string(r.pmesh->nverts) + " vertices); raise cellSize";
    return;
  }
  out.polygons = r.pmesh->npolys;
  // Bounds come from the vertices rather than the tile's box, which is wider than the ground in
  // it. They start from the lowered bmin to match what Detour will hold.
  for (int i = 0; i < r.pmesh->nverts; i++) {
    const unsigned short* iv = &r.pmesh->verts[static_cast<size_t>(i) * 3];
    Vector3 v(params.bmin[0] + iv[0] * cfg.cs, params.bmin[1] + iv[1] * cfg.ch, params.bmin[2] + iv[2] * cfg.cs);
    out.lo = Vector3::Min(out.lo, v);
    out.hi = Vector3::Max(out.hi, v);
  }
}

// The smallest power of two not below v: 6 gives 8, and 1 gives 1.
int NextPow2(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// Rounds down, and expects v of at least 1. After NextPow2 the result is exact: 6 tiles become 8,
// which is 3 bits.
int Log2(int v) {
  int r = 0;
  while ((1 << (r + 1)) <= v) r++;
  return r;
}

}  // namespace

namespace {

// Every tile with Recast, side by side on worker threads (the field is
// rebuilt while the level loads); returns the first tile's error, if any.
std::string BuildTiles(const BuildInput& in, int tilesX, int tilesY, std::vector<NavTileRecord>& out) {
  std::vector<TileResult> tiles(static_cast<size_t>(tilesX * tilesY));
  // Hands out tile numbers, so a thread that gets quick tiles simply takes more. Each number goes
  // to one thread, which writes only that entry of tiles; no lock is needed, and the order of the
  // results does not depend on timing.
  std::atomic<int> next{0};
  auto work = [&] {
    for (int t; (t = next.fetch_add(1)) < tilesX * tilesY;)
      BuildTile(in, t % tilesX, t / tilesX, tiles[static_cast<size_t>(t)]);
  };
#ifdef __EMSCRIPTEN__
  const int cores = 1;  // the browser build has one thread
#else
  // May be 0 when the count is unknown. No extra threads are started then, and the call to work()
  // below builds every tile by itself.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
#endif
  int threads = std::min<int>({tilesX * tilesY, cores, kMaxThreads});
  std::vector<std::thread> pool;
  // Starts at 1 because this thread works too: six tiles on four cores start three more.
  for (int i = 1; i < threads; i++) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  std::string error;
  out.assign(tiles.size(), {});
  for (size_t t = 0; t < tiles.size(); t++) {
    TileResult& r = tiles[t];
    // Taken in tile order, not in order of failure, so the same field reports the same error. The
    // loop carries on after an error so that every tile's data is freed.
    if (!r.error.empty() && error.empty()) error = r.error;
    NavTileRecord& c = out[t];
    c.polygons = r.polygons;
    c.area = r.area;
    c.lo = r.lo;
    c.hi = r.hi;
    if (r.data) c.bytes.assign(r.data, r.data + r.size);
    dtFree(r.data);
  }
  return error;
}

// The last good build's input and tiles. A level that is loaded again (a
// retry) builds the very same field, so its tiles are copied instead of
// rebuilt; the copies are byte for byte what Recast made.
struct LastBuild {
  // Guards all the fields below. Build holds it to the end, so two builds run one after the other,
  // and the second can reuse the first one's tiles.
  std::mutex lock;
  std::string folder;              // where tiles are kept between runs; empty for nowhere
  std::vector<unsigned char> key;  // empty until a build succeeds
  std::vector<NavTileRecord> tiles;
};
LastBuild& Last() {
  static LastBuild* last = new LastBuild();  // outlives other modules' static destructors
  return *last;
}

}  // namespace

// Waits for a running build. Only the folder changes: tiles already remembered stay in use and are
// not written to the new one.
void NavMeshData::SetCacheFolder(const std::string& folder) {
  LastBuild& last = Last();
  std::lock_guard<std::mutex> hold(last.lock);
  last.folder = folder;
}

// Makes the next build miss the remembered tiles. The folder is left alone, so that build may
// still be served from there.
void NavMeshData::ForgetLastBuild() {
  LastBuild& last = Last();
  std::lock_guard<std::mutex> hold(last.lock);
  last.key.clear();
  last.tiles.clear();
}

// Returns null on failure, with the reason in `why` if given. Checks come first, then grid and
// key, then the tiles from the cheapest source that has them, and last the Detour mesh and query.
std::unique_ptr<NavMeshData> NavMeshData::Build(const NavGeometry& geometry, const NavBuildSettings& s,
                                                std::string* why) {
  if (std::string bad = CheckSettings(s); !bad.empty()) {
    Fail(why, bad);
    return nullptr;
  }
  if (geometry.empty()) {
    Fail(why, "no geometry was collected");
    return nullptr;
  }
  BuildInput in{&geometry, &s, {}, {}, {}, kTileCells};
  const int nverts = static_cast<int>(geometry.vertices.size());
  const int ntris = geometry.triangleCount();
  // Recast uses the indices without checking them, so a bad one would read outside the vertex
  // array.
  for (int i : geometry.indices)
    if (i < 0 || i >= nverts) {
      Fail(why, "a triangle index is out of range");
      return nullptr;
    }
  in.verts.resize(static_cast<size_t>(nverts) * 3);
  for (int i = 0; i < nverts; i++) {
    Vector3 v = geometry.vertices[static_cast<size_t>(i)];
    if (!Finite(v)) {
      Fail(why, "a vertex is not a finite number");
      return nullptr;
    }
    in.verts[static_cast<size_t>(i) * 3 + 0] = v.x;
    in.verts[static_cast<size_t>(i) * 3 + 1] = v.y;
    in.verts[static_cast<size_t>(i) * 3 + 2] = v.z;
  }

  rcConfig& cfg = in.base;
  // Fields not set below, such as tileSize and borderSize, stay zero here; BuildTile fills them in
  // its own copy.
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Rounding leans towards the agent needing more room: height and radius go up, climb goes down.
  // With cells 0.2 high and 0.3 wide, a height of 1.7 is 9 cells, a climb of 0.5 is 2 and a radius
  // of 0.5 is 2. Recast needs a height of at least 3.
  cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agentHeight / s.cellHeight)));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  // Given in world units and turned into cells, so a finer grid keeps the same shapes: 12 units
  // are 24 cells at 0.5. The region areas below divide by the square of the cell size, so 20 is 80
  // cells.
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
  cfg.mergeRegionArea = static_cast<int>(20.0f / (s.cellSize * s.cellSize));
  // The most vertices Detour allows in a polygon.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = s.cellSize * 6;
  cfg.detailSampleMaxError = s.cellHeight;
  rcCalcBounds(in.verts.data(), nverts, cfg.bmin, cfg.bmax);
  // Room above the highest surface for the agents' height, and a cell all
  // round: geometry flat in x or z (a lone wall) would give Recast a grid
  // of no cells, which it does not survive.
  cfg.bmax[1] += s.agentHeight;
  for (int axis : {0, 2}) {
    cfg.bmin[axis] -= cfg.cs;
    cfg.bmax[axis] += cfg.cs;
  }
  // Counted in double before anything is narrowed to int, so a stray far-off vertex is reported
  // here instead of overflowing the grid size.
  double w = std::ceil((cfg.bmax[0] - cfg.bmin[0]) / cfg.cs), h = std::ceil((cfg.bmax[2] - cfg.bmin[2]) / cfg.cs);
  if (w * h > static_cast<double>(s.maxCells)) {
    Fail(why, "the geometry spans " + std::to_string(static_cast<long long>(w)) + " by " +
                  std::to_string(static_cast<long long>(h)) + " cells, more than " + std::to_string(s.maxCells) +
                  "; raise cellSize");
    return nullptr;
  }
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Rounded up so that a partly filled last tile counts: 139 cells make 2 tiles.
  const int tilesX = (cfg.width + in.tileCells - 1) / in.tileCells;
  const int tilesY = (cfg.height + in.tileCells - 1) / in.tileCells;
  const int tileBits = Log2(NextPow2(tilesX * tilesY));
  if (tileBits > 14) {
    Fail(why, "the geometry needs " + std::to_string(tilesX * tilesY) + " tiles, more than 16384; raise cellSize");
    return nullptr;
  }
  const size_t tileCount = static_cast<size_t>(tilesX) * tilesY;
  std::vector<unsigned char> key = nav_tile_cache::Key(cfg, in.verts, geometry, s, in.tileCells);

  LastBuild& last = Last();
  std::lock_guard<std::mutex> hold(last.lock);
  // Assumed until the keys differ. While it holds, `fresh` stays empty and the remembered tiles
  // are the ones read.
  Source source = Source::LastBuild;
  std::vector<NavTileRecord> fresh;
  std::string error;
  if (key != last.key) {
    if (!last.folder.empty() && nav_tile_cache::Load(last.folder, key, tilesX, tileCount, fresh)) {
      source = Source::CacheFolder;
    } else {
      source = Source::Recast;
      rcContext ctx(false);
      // The marking sets only triangles that are flat enough and leaves the rest as they are, so
      // they must start at 0, Recast's unwalkable area.
      in.areas.assign(static_cast<size_t>(ntris), 0);
      rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.verts.data(), nverts, geometry.indices.data(), ntris,
                              in.areas.data());
      error = BuildTiles(in, tilesX, tilesY, fresh);
    }
  }

  std::unique_ptr<NavMeshData> out(new NavMeshData());
  out->source_ = source;
  Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (const NavTileRecord& t : source == Source::LastBuild ? last.tiles : fresh) {
    out->polygonCount_ += t.polygons;
    out->walkableArea_ += t.area;
    if (!t.bytes.empty()) {
      lo = Vector3::Min(lo, t.lo);
      hi = Vector3::Max(hi, t.hi);
    }
  }
  // Leaves before anything is stored, so a failed build does not replace the last good one.
  if (!error.empty() || out->polygonCount_ == 0) {
    Fail(why, !error.empty() ? error
                             : "the geometry has no walkable area for agents of radius " +
                                   std::to_string(s.agentRadius) + " and height " + std::to_string(s.agentHeight));
    return nullptr;
  }
  // Tiles read from the folder are already there, so only Recast's are saved. After this the
  // remembered tiles are the right ones whichever source was used, and the loop that adds them
  // relies on it.
  if (source != Source::LastBuild) {
    if (source == Source::Recast && !last.folder.empty()) nav_tile_cache::Save(last.folder, key, fresh);
    last.key = std::move(key);
    last.tiles = std::move(fresh);
  }

  dtNavMeshParams mp;
  std::memset(&mp, 0, sizeof(mp));
  rcVcopy(mp.orig, cfg.bmin);
  mp.tileWidth = mp.tileHeight = static_cast<float>(in.tileCells) * cfg.cs;
  // A 32-bit polygon reference is shared by tile number, polygon number and a salt that Detour
  // wants at least 10 bits for, which leaves 22. Six tiles take 3 bits, giving room for 8 tiles of
  // 524288 polygons; the limit of 14 bits leaves 256 polygons a tile.
  mp.maxTiles = 1 << tileBits;
  mp.maxPolys = 1 << (22 - tileBits);
  out->detour_->mesh = dtAllocNavMesh();
  if (!out->detour_->mesh || dtStatusFailed(out->detour_->mesh->init(&mp))) {
    Fail(why, "the navigation mesh could not be set up");
    return nullptr;
  }
  // Detour owns a copy of each tile; the records stay for the next build.
  for (const NavTileRecord& t : last.tiles) {
    if (t.bytes.empty()) continue;
    // Must come from dtAlloc, because DT_TILE_FREE_DATA lets Detour release it with dtFree.
    auto* data = static_cast<unsigned char*>(dtAlloc(t.bytes.size(), DT_ALLOC_PERM));
    if (data) std::memcpy(data, t.bytes.data(), t.bytes.size());
    if (!data || dtStatusFailed(out->detour_->mesh->addTile(data, static_cast<int>(t.bytes.size()), DT_TILE_FREE_DATA,
                                                            0, nullptr))) {
      // A tile that was refused still belongs to us; dtFree accepts null for the case where the
      // allocation failed.
      dtFree(data);
      Fail(why, "a navigation tile could not be added");
      return nullptr;
    }
  }
  out->detour_->query = dtAllocNavMeshQuery();
  // 4096 is the number of search nodes. A path search that runs out of them ends at the closest
  // polygon it got to, which FindPath reports as incomplete.
  if (!out->detour_->query || dtStatusFailed(out->detour_->query->init(out->detour_->mesh, 4096))) {
    Fail(why, "the navigation query could not be set up");
    return nullptr;
  }
  out->settings_ = s;
  out->bounds_.SetMinMax(lo, hi);
  return out;
}

namespace {

// Looks in a box reaching `half` to each side of p. Detour also reports success when the box is
// empty, with a reference of 0, so that is tested too. On false `out` is untouched.
bool Nearest(const dtNavMeshQuery* q, Vector3 p, Vector3 half, dtPolyRef& ref, Vector3& out) {
  dtQueryFilter filter;
  float pt[3] = {p.x, p.y, p.z}, ext[3] = {half.x, half.y, half.z}, hit[3];
  ref = 0;
  VOLLEY_LIBRARY_SCOPE(Navigation);
  if (dtStatusFailed(q->findNearestPoly(pt, ext, &filter, &ref, hit)) || !ref) return false;
  out = Vector3(hit[0], hit[1], hit[2]);
  return true;
}

}  // namespace

bool NavMeshData::SamplePosition(Vector3 p, float maxDistance, Vector3& out) const {
  if (!detour_->query || !Finite(p) || !(maxDistance > 0)) return false;
  dtPolyRef ref;
  Vector3 hit;
  if (!Nearest(detour_->query, p, Vector3(maxDistance, maxDistance, maxDistance), ref, hit)) return false;
  // The search covers a box, whose corners lie farther off than maxDistance. With a limit of 1, a
  // hit 0.9 away on each axis is about 1.56 away and is refused.
  if (Vector3::Distance(hit, p) > maxDistance) return false;
  out = hit;
  return true;
}

bool NavMeshData::NearestPoint(Vector3 p, Vector3& out) const {
  if (!detour_->query || !Finite(p)) return false;
  // Grow the search box until it reaches past the whole mesh.
  Vector3 far = Vector3::Max(p - bounds_.min(), bounds_.max() - p);
  // The largest distance from p to the far side of the bounds on any axis, and at least 1. For a
  // mesh from 0 to 40 and p at 50 along x, that is 50.
  float reach = std::max({std::fabs(far.x), std::fabs(far.y), std::fabs(far.z), 1.0f});
  dtPolyRef ref;
  // Small boxes are cheap and usually enough, and the first one that holds ground decides. With a
  // reach of 50, e runs 1, 4, 16, 64 and the last box is cut to 50; after that a larger one could
  // find nothing new.
  for (float e = 1.0f;; e *= 4) {
    float ex = std::min(e, reach), ey = std::min(e * 2, reach);
    if (Nearest(detour_->query, p, Vector3(ex, ey, ex), ref, out)) return true;
    if (e >= reach) return false;
  }
}

// Returns the corners from start to end, or none on failure. `from` must be near the mesh, while
// `to` may lie anywhere and is moved to ground. `complete` is set to true only at the very end, so
// every early return reads as incomplete.
std::vector<Vector3> NavMeshData::FindPath(Vector3 from, Vector3 to, bool* complete) const {
  std::vector<Vector3> corners;
  if (complete) *complete = false;
  if (!detour_->query) return corners;
  dtPolyRef startRef, endRef;
  Vector3 start, end;
  if (!Nearest(detour_->query, from, Vector3(2, 4, 2), startRef, start)) return corners;
  // NearestPoint gives a point but no polygon, so a second, small search around that point fetches
  // the reference the path needs.
  if (!NearestPoint(to, end) || !Nearest(detour_->query, end, Vector3(0.5f, 1, 0.5f), endRef, end)) return corners;
  dtQueryFilter filter;
  dtPolyRef path[kMaxPathPolys];
  int count = 0;
  float s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
  VOLLEY_LIBRARY_SCOPE(Navigation);
  if (dtStatusFailed(detour_->query->findPath(startRef, endRef, s, e, &filter, path, &count, kMaxPathPolys)) ||
      count == 0)
    return corners;
  // When the goal cannot be reached, or the path is cut at kMaxPathPolys, the last polygon is
  // another one. The end is then moved to the point of that polygon closest to the goal, so the
  // corners stay within the polygons found.
  bool reached = path[count - 1] == endRef;
  if (!reached) {
    float closest[3];
    if (dtStatusFailed(detour_->query->closestPointOnPoly(path[count - 1], e, closest, nullptr))) return corners;
    std::copy(closest, closest + 3, e);
  }
  std::vector<float> straight(static_cast<size_t>(kMaxPathPolys) * 3);
  int n = 0;
  if (dtStatusFailed(
          detour_->query->findStraightPath(s, e, path, count, straight.data(), nullptr, nullptr, &n, kMaxPathPolys)))
    return corners;
  for (size_t i = 0; i < static_cast<size_t>(n); i++)
    corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
  if (complete) *complete = reached;
  return corners;
}

}  // namespace volley
