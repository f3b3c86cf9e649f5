// One input of the navigation tile fuzz target, here because only the
// module's own code and tests may reach the tile file's reader. Whatever
// the tiles hold, a file with a right checksum is either refused (and set
// aside) or gives a mesh that every query can use. The input is what
// follows the file's key: the tile records with Detour's data. A good
// file's header and key go in front and the file is resealed, as a faulty
// writer would leave it.
#include "tile_file_input.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/files.h"
#include "platform/navigation/internal/nav_tile_cache.h"
#include "platform/navigation/nav_mesh.h"

namespace volley {

namespace {

using Bytes = std::vector<unsigned char>;
// Two tiles take one bit of Detour's 22 for the tile, the rest for polygons.
constexpr int kFuzzPolysPerTile = 1 << 21;
constexpr float kFuzzTileWidth = 96 * 0.5f;  // cells of a tile, by the cell size below

struct FuzzField {
  NavGeometry geometry;
  NavBuildSettings settings;
  std::string folder, file;  // where the build looks for its tiles
  Bytes head;                // a good file up to the end of its key
  Bytes key;
  nav_tile_cache::TileLimits limits;
};

// Two tiles side by side with a wall across both, so that tiles link to
// each other and paths bend; coarse cells keep each rebuild short.
const FuzzField& TheFuzzField(const std::string& scratch) {
  static const FuzzField field = [&scratch] {
    FuzzField f;
    f.geometry.AddQuad(Matrix4{}, Vector3::Zero(), Vector2(60, 20));
    f.geometry.AddBox(Matrix4::TRS(Vector3(0, 1, 0), Quaternion::Identity(), Vector3::One()), Vector3::Zero(),
                      Vector3(3, 2, 14));
    f.settings.cellSize = 0.5f;
    f.folder = Files::Combine(scratch, "navmesh");
    NavMeshData::SetCacheFolder(f.folder);
    NavMeshData::ForgetLastBuild();
    if (!NavMeshData::Build(f.geometry, f.settings)) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(f.folder))
      if (entry.path().extension() == ".navtiles") f.file = entry.path().string();
    Bytes good;
    if (f.file.empty() || !Files::ReadBytes(f.file, good) || good.size() < 40) std::abort();
    uint64_t keyBytes = 0;
    std::memcpy(&keyBytes, good.data() + 32, sizeof keyBytes);
    if (keyBytes > good.size() - 40) std::abort();
    f.head.assign(good.begin(), good.begin() + static_cast<long>(40 + keyBytes));
    f.key.assign(f.head.begin() + 40, f.head.end());
    // The build's own limits, near enough: its tiles, and their ground
    // with a tile's width all round.
    f.limits = {2, 2, kFuzzPolysPerTile, Bounds(Vector3::Zero(), Vector3::One() * 1e6f)};
    std::vector<NavTileRecord> read;
    if (!nav_tile_cache::Load(f.folder, f.key, f.limits, read)) std::abort();
    f.limits.room.SetMinMax(read[0].lo, read[0].hi);
    for (const NavTileRecord& t : read) f.limits.room.Encapsulate(Bounds((t.lo + t.hi) * 0.5f, t.hi - t.lo));
    f.limits.room.extents += Vector3::One() * kFuzzTileWidth;
    if (!nav_tile_cache::Load(f.folder, f.key, f.limits, read)) std::abort();
    return f;
  }();
  return field;
}

}  // namespace

void TileFileInput(const uint8_t* data, size_t size, const std::string& scratch) {
  const FuzzField& f = TheFuzzField(scratch);
  Bytes file = f.head;
  file.insert(file.end(), data, data + size);
  nav_tile_cache::Reseal(file);
  if (!Files::WriteBytes(f.file, file.data(), file.size(), false)) std::abort();
  // A refused file is set aside, and the build would run Recast, as it
  // does with no file: nothing more to see.
  std::vector<NavTileRecord> tiles;
  if (!nav_tile_cache::Load(f.folder, f.key, f.limits, tiles)) return;
  NavMeshData::SetCacheFolder(f.folder);
  NavMeshData::ForgetLastBuild();
  auto mesh = NavMeshData::Build(f.geometry, f.settings);
  if (!mesh || mesh->source() != NavMeshData::Source::CacheFolder) std::abort();
  // What the game asks of a mesh, across the field and off it.
  const Vector3 spots[] = {{-25, 0, 0}, {25, 0, 5}, {0, 2, 0}, {-10, 0, -8}, {12, 0, 9}, {-40, 5, 30}};
  for (Vector3 a : spots) {
    Vector3 out;
    mesh->NearestPoint(a, out);
    mesh->SamplePosition(a, 4, out);
    for (Vector3 b : spots) mesh->FindPath(a, b);
  }
}

}  // namespace volley
