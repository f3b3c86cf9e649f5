#include "platform/navigation/internal/nav_tile_cache.h"

#include <DetourNavMesh.h>
#include <Recast.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace volley {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using nav_tile_cache::TileLimits;

// Raise whenever the build's code makes other tiles from the same input,
// or this file's layout changes: it is part of every key, so old files are
// simply never asked for again (and age out of the folder).
constexpr uint32_t kFormatVersion = 1;
constexpr char kMagic[8] = {'V', 'N', 'A', 'V', 'T', 'I', 'L', 'E'};
constexpr const char* kExtension = ".navtiles";
// Damaged files set aside: "<name>.navtiles.corrupt-<time>", the newest few kept.
constexpr const char* kAside = ".corrupt-";
constexpr size_t kKeptAside = 4;
// A bomb lands somewhere new on many loads, and each spot is a field of
// its own; the folder must not grow with every one.
constexpr size_t kKeptFiles = 16;
// A shipped field's tiles take 9 KB; this is thousands of times that, and
// refuses a stray large file before it is read.
constexpr uint64_t kLargestFile = 64ull << 20;

struct FileHeader {
  char magic[8];
  uint32_t version;
  uint32_t tileCount;
  uint64_t payloadBytes;  // all that follows the header
  uint64_t checksum;      // of the payload
};
static_assert(sizeof(FileHeader) == 32);

// FNV-1a's constants over eight bytes at a time, folding the high half
// down after each step so that every input bit reaches the low bits. Each
// step is one-to-one in the running value, so one changed word always
// changes the result.
uint64_t Hash(const unsigned char* p, size_t n) {
  constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t h = 0xcbf29ce484222325ull;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kPrime;
    h ^= h >> 32;
  }
  for (; n > 0; p++, n--) {
    h = (h ^ *p) * kPrime;
    h ^= h >> 32;
  }
  return h;
}

template <class T>
void Put(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

template <class T>
void PutArray(Bytes& out, const std::vector<T>& values) {
  Put(out, static_cast<uint64_t>(values.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(values.data());
  out.insert(out.end(), p, p + values.size() * sizeof(T));
}

// Bounds-checked reads from a file already in memory.
class Reader {
 public:
  Reader(const Bytes& data, size_t at) : data_(data), at_(at) {}
  bool Take(void* out, size_t n) {
    if (n > left()) return false;
    // An empty tile's buffer may be null, which memcpy must not be given even for no bytes.
    if (n > 0) std::memcpy(out, data_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <class T>
  bool Get(T& value) {
    return Take(&value, sizeof(T));
  }
  size_t at() const { return at_; }
  size_t left() const { return data_.size() - at_; }

 private:
  const Bytes& data_;
  size_t at_;
};

std::string N(long long v) { return std::to_string(v); }

// Where each of Detour's arrays begins in a tile of these counts, as
// dtCreateNavMeshData lays them out: the header, then each array in this
// order, every one padded to four bytes.
struct TileLayout {
  long long verts, polys, links, detailMeshes, detailVerts, detailTris, bvNodes, offMeshCons, end;
};

// False when a count is negative.
bool LayoutOf(const dtMeshHeader& h, TileLayout& at) {
  for (int c : {h.vertCount, h.polyCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                h.bvNodeCount, h.offMeshConCount})
    if (c < 0) return false;
  auto part = [](int count, size_t each) {
    return (static_cast<long long>(count) * static_cast<long long>(each) + 3) & ~3LL;
  };
  at.verts = part(1, sizeof(dtMeshHeader));
  at.polys = at.verts + part(h.vertCount, sizeof(float) * 3);
  at.links = at.polys + part(h.polyCount, sizeof(dtPoly));
  at.detailMeshes = at.links + part(h.maxLinkCount, sizeof(dtLink));
  at.detailVerts = at.detailMeshes + part(h.detailMeshCount, sizeof(dtPolyDetail));
  at.detailTris = at.detailVerts + part(h.detailVertCount, sizeof(float) * 3);
  at.bvNodes = at.detailTris + part(h.detailTriCount, 4);
  at.offMeshCons = at.bvNodes + part(h.bvNodeCount, sizeof(dtBVNode));
  at.end = at.offMeshCons + part(h.offMeshConCount, sizeof(dtOffMeshConnection));
  return true;
}

template <class T>
T Item(const Bytes& bytes, long long at, int index) {
  T out;
  std::memcpy(&out, bytes.data() + at + static_cast<long long>(index) * static_cast<long long>(sizeof(T)), sizeof(T));
  return out;
}

// Empty, or the first of `count` points from byte `at` that is not a
// finite point in `room`. A point far off the field sends agents there,
// and each query then walks every tile between.
std::string CheckPoints(const Bytes& bytes, long long at, int count, const Bounds& room, const char* what) {
  for (int i = 0; i < count; i++) {
    Vector3 p;
    std::memcpy(&p, bytes.data() + at + 12LL * i, sizeof p);
    if (!p.IsFinite() || !room.Contains(p)) return std::string(what) + " " + N(i) + " is not a point on the field";
  }
  return {};
}

// Detour trusts every index in a tile: its queries follow them without a
// check, so one out of range reads anywhere, and a bounding-volume node
// that does not step forward spins forever. Every one is checked here, and
// what this game never builds (off-mesh links) is refused.
std::string CheckContents(const Bytes& b, const dtMeshHeader& h, const TileLayout& at, const TileLimits& limits) {
  const int maxPolys = limits.maxPolys;
  if (h.polyCount < 1 || h.polyCount > maxPolys)
    return "its Detour header counts " + N(h.polyCount) + " polygons, expected 1 to " + N(maxPolys);
  if (h.maxLinkCount < 1) return "its Detour header has no room for links";
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
    return "it has off-mesh links (" + N(h.offMeshConCount) + " from polygon " + N(h.offMeshBase) +
           "), which no build makes";
  if (h.detailMeshCount != h.polyCount)
    return "it has " + N(h.detailMeshCount) + " detail meshes for " + N(h.polyCount) + " polygons";
  for (float f : {h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2], h.walkableHeight, h.walkableRadius,
                  h.walkableClimb, h.bvQuantFactor})
    if (!std::isfinite(f)) return "its Detour header holds a number that is not finite";
  if (h.walkableHeight < 0 || h.walkableRadius < 0 || h.walkableClimb < 0)
    return "its Detour header gives agents a negative size";
  // Queries quantise their box to 16 bits by this factor.
  if (!(h.bvQuantFactor > 0)) return "its bounding-volume scale is not positive";
  for (int k = 0; k < 3; k++)
    if (!(h.bmin[k] <= h.bmax[k]) || h.bvQuantFactor * (h.bmax[k] - h.bmin[k]) > 65534.0f)
      return "its Detour bounds do not fit its bounding-volume scale";
  const Vector3 bmin(h.bmin[0], h.bmin[1], h.bmin[2]), bmax(h.bmax[0], h.bmax[1], h.bmax[2]);
  if (!limits.room.Contains(bmin) || !limits.room.Contains(bmax)) return "its Detour bounds are not on the field";
  if (std::string bad = CheckPoints(b, at.verts, h.vertCount, limits.room, "vertex"); !bad.empty()) return bad;
  if (std::string bad = CheckPoints(b, at.detailVerts, h.detailVertCount, limits.room, "detail vertex"); !bad.empty())
    return bad;

  for (int i = 0; i < h.polyCount; i++) {
    const auto poly = Item<dtPoly>(b, at.polys, i);
    const std::string which = "polygon " + N(i);
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
      return which + " has " + N(poly.vertCount) + " vertices, expected 3 to " + N(DT_VERTS_PER_POLYGON);
    if (poly.getType() != DT_POLYTYPE_GROUND) return which + " is not a ground polygon";
    for (int j = 0; j < poly.vertCount; j++) {
      if (poly.verts[j] >= h.vertCount)
        return which + "'s vertex " + N(j) + " is " + N(poly.verts[j]) + ", the tile has " + N(h.vertCount);
      const unsigned nei = poly.neis[j];
      // 0: a wall; 1 + a polygon of this tile; or an edge toward one of the eight tiles round it.
      const bool ok = (nei & DT_EXT_LINK) != 0 ? (nei & ~DT_EXT_LINK) <= 7u : nei <= unsigned(h.polyCount);
      if (!ok) return which + "'s edge " + N(j) + " leads to " + N(nei) + ", which is no polygon or side";
    }
    const auto detail = Item<dtPolyDetail>(b, at.detailMeshes, i);
    if (detail.triCount < 1 || static_cast<long long>(detail.triBase) + detail.triCount > h.detailTriCount ||
        static_cast<long long>(detail.vertBase) + detail.vertCount > h.detailVertCount)
      return which + "'s detail mesh (vertices " + N(detail.vertBase) + " + " + N(detail.vertCount) + ", triangles " +
             N(detail.triBase) + " + " + N(detail.triCount) + ") is not within the tile's " + N(h.detailVertCount) +
             " and " + N(h.detailTriCount);
    const int corners = poly.vertCount + detail.vertCount;
    // Detour finds the nearest point of a polygon off it among the detail
    // edges marked as its rim, and reads through a null pointer if none is.
    bool rim = false;
    for (int t = 0; t < detail.triCount; t++) {
      const unsigned char* tri = &b[static_cast<size_t>(at.detailTris + 4LL * (detail.triBase + t))];
      for (int k = 0; k < 3; k++) {
        if (tri[k] >= corners)
          return which + "'s detail triangle " + N(t) + " has corner " + N(tri[k]) + " of " + N(corners);
        rim = rim || ((tri[3] >> (2 * k)) & DT_DETAIL_EDGE_BOUNDARY) != 0;
      }
    }
    if (!rim) return which + "'s detail mesh marks no edge as the polygon's rim";
  }

  for (int n = 0; n < h.bvNodeCount; n++) {
    const auto node = Item<dtBVNode>(b, at.bvNodes, n);
    // A leaf names a polygon; any other node says how far on its subtree ends.
    const bool ok =
        node.i >= 0 ? node.i < h.polyCount : node.i != INT32_MIN && static_cast<long long>(n) - node.i <= h.bvNodeCount;
    if (!ok)
      return "bounding-volume node " + N(n) + " holds " + N(node.i) + ", for " + N(h.polyCount) + " polygons and " +
             N(h.bvNodeCount) + " nodes";
  }
  return {};
}

// Why Detour must not be given `bytes` as the tile at (x, y), or empty.
std::string CheckTile(const Bytes& bytes, int x, int y, int polygons, const TileLimits& limits) {
  if (bytes.empty()) return polygons == 0 ? "" : "has " + N(polygons) + " polygons but no Detour data";
  if (bytes.size() < sizeof(dtMeshHeader))
    return "holds " + N(static_cast<long long>(bytes.size())) + " bytes, fewer than Detour's tile header of " +
           N(sizeof(dtMeshHeader));
  dtMeshHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC) return "its data does not begin with Detour's tile mark";
  if (h.version != DT_NAVMESH_VERSION)
    return "is Detour tile version " + N(h.version) + ", expected " + N(DT_NAVMESH_VERSION);
  if (h.x != x || h.y != y || h.layer != 0)
    return "is Detour's tile (" + N(h.x) + ", " + N(h.y) + ", layer " + N(h.layer) + "), expected (" + N(x) + ", " +
           N(y) + ", layer 0)";
  if (h.polyCount != polygons)
    return "its Detour header counts " + N(h.polyCount) + " polygons, its record " + N(polygons);
  TileLayout at{};
  if (!LayoutOf(h, at)) return "its Detour header has a negative count";
  if (at.end != static_cast<long long>(bytes.size()))
    return "its Detour header's counts give " + N(at.end) + " bytes, the tile holds " +
           N(static_cast<long long>(bytes.size()));
  return CheckContents(bytes, h, at, limits);
}

// Why `file` does not hold `count` usable tiles for `key`, or empty and
// the tiles in `tiles`.
std::string Parse(const Bytes& file, const Bytes& key, const TileLimits& limits, std::vector<NavTileRecord>& tiles) {
  const size_t count = limits.count;
  const auto tilesX = static_cast<size_t>(limits.tilesX);
  if (file.size() < sizeof(FileHeader))
    return "the file is " + N(static_cast<long long>(file.size())) + " bytes, shorter than its header of " +
           N(sizeof(FileHeader));
  FileHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return "the file does not begin with the navigation tiles mark";
  if (h.version != kFormatVersion) return "the file is format " + N(h.version) + ", expected " + N(kFormatVersion);
  const size_t payload = file.size() - sizeof(FileHeader);
  if (h.payloadBytes != payload)
    return "the file says " + N(static_cast<long long>(h.payloadBytes)) + " bytes follow its header, but " +
           N(static_cast<long long>(payload)) + " do";
  if (Hash(file.data() + sizeof(FileHeader), payload) != h.checksum) return "the file does not match its checksum";
  Reader r(file, sizeof(FileHeader));
  uint64_t keyBytes = 0;
  if (!r.Get(keyBytes) || keyBytes != key.size() || key.size() > r.left() ||
      std::memcmp(file.data() + r.at(), key.data(), key.size()) != 0)
    return "the file holds the tiles of another field whose input has the same hash";
  Reader tilesAt(file, r.at() + key.size());
  if (h.tileCount != count)
    return "the file holds " + N(h.tileCount) + " tiles, the field has " + N(static_cast<long long>(count));
  tiles.assign(count, {});
  int polygons = 0;
  for (size_t t = 0; t < count; t++) {
    const std::string place =
        "tile " + N(static_cast<long long>(t)) + " at byte " + N(static_cast<long long>(tilesAt.at()));
    NavTileRecord& tile = tiles[t];
    uint32_t size = 0;
    if (!tilesAt.Get(tile.polygons) || !tilesAt.Get(tile.area) || !tilesAt.Get(tile.lo) || !tilesAt.Get(tile.hi) ||
        !tilesAt.Get(size))
      return place + ": the file ends inside the tile's record";
    if (size > tilesAt.left())
      return place + ": says " + N(size) + " bytes of Detour data, " + N(static_cast<long long>(tilesAt.left())) +
             " remain";
    tile.bytes.resize(size);
    tilesAt.Take(tile.bytes.data(), size);
    if (tile.polygons < 0 || !std::isfinite(tile.area) || !tile.lo.IsFinite() || !tile.hi.IsFinite())
      return place + ": its polygon count, area or bounds are not a tile's";
    const int x = static_cast<int>(t % tilesX), y = static_cast<int>(t / tilesX);
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the loop is left
    if (std::string bad = CheckTile(tile.bytes, x, y, tile.polygons, limits); !bad.empty()) return place + ": " + bad;
    polygons += tile.polygons;
  }
  if (tilesAt.left() > 0) return N(static_cast<long long>(tilesAt.left())) + " bytes follow the last tile";
  if (polygons == 0) return "the file holds no walkable polygon";
  return {};
}

void Warn(const std::string& path, const std::string& why) {
  Log::Warning("navigation tiles " + path + ": " + why + "; the mesh is built anew and the file replaced");
}

void Prune(const std::string& folder);

// A file that was read but is not a good one is moved out of the way, kept
// for a look, and never read again; the build then writes a good one.
void SetAside(const std::string& folder, const std::string& path, const std::string& why) {
  const std::string stem = path + kAside + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string aside = stem;
  for (int n = 1; Files::FileExists(aside); n++) aside = stem + "-" + std::to_string(n);
  if (!Files::Rename(path, aside)) {
    Warn(path, why);
    return;
  }
  Log::Warning("navigation tiles " + path + ": " + why + "; kept as " + aside + ", the mesh is built anew");
  Prune(folder);
}

// False with `why` set when the file is there but cannot be read; false
// with `why` empty when there is none.
bool ReadFile(const std::string& path, Bytes& out, std::string& why) {
  std::string error;
  if (Files::ReadBytes(path, out, &error, kLargestFile)) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  if (errno == EFBIG)
    why = "the file " + error + " for a mesh";
  else
    why = std::string("the file cannot be read: ") + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
  return false;
}

Bytes Serialise(const Bytes& key, const std::vector<NavTileRecord>& tiles) {
  Bytes out(sizeof(FileHeader));
  PutArray(out, key);
  for (const NavTileRecord& t : tiles) {
    Put(out, t.polygons);
    Put(out, t.area);
    Put(out, t.lo);
    Put(out, t.hi);
    Put(out, static_cast<uint32_t>(t.bytes.size()));
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  }
  FileHeader h;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kFormatVersion;
  h.tileCount = static_cast<uint32_t>(tiles.size());
  h.payloadBytes = out.size() - sizeof(FileHeader);
  h.checksum = Hash(out.data() + sizeof(FileHeader), out.size() - sizeof(FileHeader));
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

// Empty, or why `path` could not be written. No fsync: a file torn by a
// crash fails its checksum and is built again.
std::string WriteFile(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string("cannot be created: ") + std::strerror(errno);
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  int err = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok ? std::string() : std::string("cannot be written: ") + std::strerror(err);
}

// Keeps the most recently used files; also clears temporary files that a
// killed process left (an hour old: a live writer is done long before).
void Prune(const std::string& folder) {
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> kept, aside;
  const auto staleTemp = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    fs::file_time_type when = fs::last_write_time(p, ec);
    if (ec) continue;
    if (p.extension() == kExtension)
      kept.emplace_back(when, p);
    else if (p.filename().string().find(std::string(kExtension) + kAside) != std::string::npos)
      aside.emplace_back(when, p);
    else if (p.extension() == ".tmp" && when < staleTemp)
      fs::remove(p, ec);
  }
  auto keepNewest = [&ec](std::vector<std::pair<fs::file_time_type, fs::path>>& files, size_t n) {
    if (files.size() <= n) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = n; i < files.size(); i++) fs::remove(files[i].second, ec);
  };
  keepNewest(kept, kKeptFiles);
  keepNewest(aside, kKeptAside);
}

}  // namespace

namespace nav_tile_cache {

Bytes Key(const rcConfig& base, const std::vector<float>& verts, const NavGeometry& geometry, const NavBuildSettings& s,
          int tileCells) {
  Bytes out;
  out.reserve(256 + verts.size() * sizeof(float) + geometry.indices.size() * sizeof(int));
  Put(out, kFormatVersion);
  // The derived grid too: a change to how Build tunes Recast is a new key.
  Put(out, base);
  for (float f :
       {s.agentRadius, s.agentHeight, s.agentClimb, s.agentMaxSlope, s.cellSize, s.cellHeight, s.minRegionArea})
    Put(out, f);
  Put(out, s.maxCells);
  Put(out, tileCells);
  PutArray(out, verts);
  PutArray(out, geometry.indices);
  Put(out, static_cast<uint64_t>(geometry.solids.size()));
  for (const NavGeometry::Solid& solid : geometry.solids) {
    Put(out, solid.minY);
    Put(out, solid.maxY);
    Put(out, static_cast<uint64_t>(solid.footprint.size()));
    for (Vector2 p : solid.footprint) {
      Put(out, p.x);
      Put(out, p.y);
    }
  }
  return out;
}

std::string PathFor(const std::string& folder, const Bytes& key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Hash(key.data(), key.size())));
  return Files::Combine(folder, name + std::string(kExtension));
}

bool Load(const std::string& folder, const Bytes& key, const TileLimits& limits, std::vector<NavTileRecord>& tiles) {
  const std::string path = PathFor(folder, key);
  Bytes file;
  std::string why;
  if (!ReadFile(path, file, why)) {
    if (!why.empty()) Warn(path, why);
    return false;
  }
  why = Parse(file, key, limits, tiles);
  if (!why.empty()) {
    tiles.clear();
    SetAside(folder, path, why);
    return false;
  }
  // Used now, so kept longest.
  std::error_code ec;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  return true;
}

void Save(const std::string& folder, const Bytes& key, const std::vector<NavTileRecord>& tiles) {
  const std::string path = PathFor(folder, key);
  if (!Files::CreateDirectories(folder)) {
    Log::Warning("navigation tiles " + path + " are not kept: the folder " + folder + " cannot be made");
    return;
  }
  // A name of this process's own, so that racing writers never share one.
  static std::atomic<unsigned> serial{0};
  const std::string temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
  std::string why = WriteFile(temp, Serialise(key, tiles));
  if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
    why = std::string("cannot be renamed into place: ") + std::strerror(errno);
  if (!why.empty()) {
    std::remove(temp.c_str());
    Log::Warning("navigation tiles " + path + " are not kept: " + temp + " " + why);
    return;
  }
  Prune(folder);
}

void Reseal(Bytes& file) {
  if (file.size() < sizeof(FileHeader)) return;
  FileHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  h.payloadBytes = file.size() - sizeof(FileHeader);
  h.checksum = Hash(file.data() + sizeof(FileHeader), h.payloadBytes);
  std::memcpy(file.data(), &h, sizeof h);
}

}  // namespace nav_tile_cache

}  // namespace volley
