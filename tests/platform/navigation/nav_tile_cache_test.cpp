// Built tiles kept in a folder: read back only for the exact same input,
// never trusted when damaged, and never a reason for a build to fail.
#include "platform/navigation/internal/nav_tile_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "nav_support.h"
#include "platform/core/files.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh.h"
#include "tile_file_input.h"

namespace volley {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Source = NavMeshData::Source;

Matrix4 PlacedAt(Vector3 p) { return Matrix4::TRS(p, Quaternion::Identity(), Vector3::One()); }

// A field two tiles wide with a wall across it, so that paths bend, and
// a roof on the wall to stand on.
NavGeometry Walled(Vector3 wallAt = {0, 1, 20}) {
  NavGeometry g;
  g.AddQuad(Matrix4{}, Vector3(0, 0, 20), Vector2(40, 80));
  g.AddBox(PlacedAt(wallAt), Vector3::Zero(), Vector3(16, 2, 3));
  return g;
}

class NavTileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Files::Combine(MakeTempDir("navtiles"), "navmesh");
    NavMeshData::SetCacheFolder(folder);
    NavMeshData::ForgetLastBuild();
    Trace::ClearCaptured();
    Trace::CaptureToMemory(true);
  }
  void TearDown() override {
    NavMeshData::SetCacheFolder("");
    NavMeshData::ForgetLastBuild();
    Trace::CaptureToMemory(false);
    Trace::ClearCaptured();
  }

  // A build as the next run of the game does it: nothing in memory.
  static std::unique_ptr<NavMeshData> Fresh(const NavGeometry& g, const NavBuildSettings& s = {}) {
    NavMeshData::ForgetLastBuild();
    return NavMeshData::Build(g, s);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string OnlyFile() const {
    std::vector<std::string> files = Listed();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0];
  }
  static std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") out.push_back(e.value("message", ""));
    return out;
  }
  static Bytes Read(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(Files::ReadBytes(path, b)) << path;
    return b;
  }
  static void Write(const std::string& path, const Bytes& b) {
    ASSERT_TRUE(Files::WriteBytes(path, b.data(), b.size(), false)) << path;
  }
  // Damaged files the build moved out of the way.
  std::vector<std::string> SetAside() const {
    std::vector<std::string> out;
    for (const std::string& f : Listed())
      if (f.find(".navtiles.corrupt-") != std::string::npos) out.push_back(f);
    return out;
  }
  // `file` holds `bad` instead of `kept`: the next build warns once, saying
  // `said`, sets `bad` aside, builds `good`'s mesh with Recast and puts
  // `kept` back.
  void ExpectRebuilt(const std::string& file, const Bytes& bad, const Bytes& kept, const NavMeshData& good,
                     const std::string& said);

  std::string folder;
};

void ExpectSameMesh(const NavMeshData& a, const NavMeshData& b) {
  EXPECT_EQ(a.polygonCount(), b.polygonCount());
  EXPECT_EQ(a.walkableArea(), b.walkableArea());
  EXPECT_EQ(a.bounds().min(), b.bounds().min());
  EXPECT_EQ(a.bounds().max(), b.bounds().max());
  bool completeA = false, completeB = false;
  auto pathA = a.FindPath(Vector3(0, 0, 10), Vector3(2, 0, 30), &completeA);
  auto pathB = b.FindPath(Vector3(0, 0, 10), Vector3(2, 0, 30), &completeB);
  EXPECT_EQ(completeA, completeB);
  ASSERT_EQ(pathA.size(), pathB.size());
  for (size_t i = 0; i < pathA.size(); i++) EXPECT_EQ(pathA[i], pathB[i]) << "corner " << i;
  Vector3 pa, pb;
  ASSERT_TRUE(a.NearestPoint(Vector3(0, 0, 20), pa));
  ASSERT_TRUE(b.NearestPoint(Vector3(0, 0, 20), pb));
  EXPECT_EQ(pa, pb);
}

void NavTileCacheTest::ExpectRebuilt(const std::string& file, const Bytes& bad, const Bytes& kept,
                                     const NavMeshData& good, const std::string& said) {
  for (const std::string& f : SetAside()) fs::remove(f);
  Write(file, bad);
  Trace::ClearCaptured();
  auto mesh = Fresh(Walled());
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->source(), Source::Recast);
  ExpectSameMesh(good, *mesh);
  auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(said), std::string::npos) << warnings[0];
  EXPECT_EQ(Read(file), kept);
  std::vector<std::string> aside = SetAside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(warnings[0].find("kept as " + aside[0]), std::string::npos) << warnings[0];
  EXPECT_EQ(Read(aside[0]), bad);
}

TEST_F(NavTileCacheTest, TheNextRunReadsTheTilesAndFindsTheSamePaths) {
  auto built = Fresh(Walled());
  ASSERT_TRUE(built);
  EXPECT_EQ(built->source(), Source::Recast);
  std::string file = OnlyFile();
  EXPECT_EQ(fs::path(file).extension(), ".navtiles");

  auto read = Fresh(Walled());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->source(), Source::CacheFolder);
  ExpectSameMesh(*built, *read);
  // The wall is still there: the path goes round it.
  auto path = read->FindPath(Vector3(0, 0, 10), Vector3(2, 0, 30));
  EXPECT_GE(path.size(), 3u);
  built.reset();
  auto again = NavMeshData::Build(Walled(), {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->source(), Source::LastBuild);
  ExpectSameMesh(*read, *again);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Listed(), std::vector<std::string>{file});
}

// Each differs from the walled field in one thing the build reads.
struct Variant {
  const char* name;
  std::function<void(NavGeometry&, NavBuildSettings&)> change;
};

TEST_F(NavTileCacheTest, AnyOtherInputIsBuiltAndKeptOnItsOwn) {
  const Variant variants[] = {
      {"wall moved", [](NavGeometry& g, NavBuildSettings&) { g = Walled(Vector3(4, 1, 20)); }},
      {"one vertex nudged", [](NavGeometry& g, NavBuildSettings&) { g.vertices[5].x += 0.5f; }},
      {"a roof triangle turned over", [](NavGeometry& g, NavBuildSettings&) { std::swap(g.indices[6], g.indices[7]); }},
      // The same triangles, but a mesh collider's: nothing marks the inside.
      {"wall not solid", [](NavGeometry& g, NavBuildSettings&) { g.solids.clear(); }},
      {"wider agent", [](NavGeometry&, NavBuildSettings& s) { s.agentRadius = 0.9f; }},
      {"finer cells", [](NavGeometry&, NavBuildSettings& s) { s.cellSize = 0.25f; }},
      {"larger islands only", [](NavGeometry&, NavBuildSettings& s) { s.minRegionArea = 50; }},
  };
  auto original = Fresh(Walled());
  ASSERT_TRUE(original);
  size_t files = Listed().size();
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    NavGeometry g = Walled();
    NavBuildSettings s;
    v.change(g, s);
    // Straight after the original, as a level with a new bomb spot is.
    auto first = NavMeshData::Build(g, s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source(), Source::Recast);
    // The original's tiles would have been wrong for it.
    EXPECT_TRUE(first->polygonCount() != original->polygonCount() || first->walkableArea() != original->walkableArea());
    EXPECT_EQ(Listed().size(), ++files);
    auto read = Fresh(g, s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source(), Source::CacheFolder);
    ExpectSameMesh(*first, *read);
    auto back = NavMeshData::Build(Walled(), {});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source(), Source::CacheFolder);
    ExpectSameMesh(*original, *back);
  }
  EXPECT_TRUE(Warnings().empty());
}

struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  const char* said;  // in the warning
};

TEST_F(NavTileCacheTest, ADamagedFileIsRebuiltWithAWarningAndReplaced) {
  const Damage damages[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than its header"},
      {"cut inside the header", [](Bytes& b) { b.resize(20); }, "shorter than its header"},
      {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, "bytes follow its header, but"},
      {"one byte short", [](Bytes& b) { b.pop_back(); }, "bytes follow its header, but"},
      {"bytes appended", [](Bytes& b) { b.insert(b.end(), 16, 0); }, "bytes follow its header, but"},
      {"byte flipped in a tile", [](Bytes& b) { b[b.size() - 100] ^= 0x10; }, "does not match its checksum"},
      {"byte flipped in the input", [](Bytes& b) { b[60] ^= 0x01; }, "does not match its checksum"},
      {"checksum flipped", [](Bytes& b) { b[24] ^= 0x80; }, "does not match its checksum"},
      {"wrong mark", [](Bytes& b) { std::memcpy(b.data(), "GIF89a..", 8); }, "does not begin with the navigation"},
      {"other format", [](Bytes& b) { b[8] += 1; }, "expected 1"},
  };
  auto good = Fresh(Walled());
  ASSERT_TRUE(good);
  const std::string file = OnlyFile();
  const Bytes kept = Read(file);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes bad = kept;
    d.apply(bad);
    ExpectRebuilt(file, bad, kept, *good, d.said);
    // The run after reads the good file the build put back.
    EXPECT_EQ(Fresh(Walled())->source(), Source::CacheFolder);
  }
}

// A file damaged again and again leaves only its last few copies behind.
TEST_F(NavTileCacheTest, OnlyTheNewestDamagedFilesAreKept) {
  ASSERT_TRUE(Fresh(Walled()));
  const std::string file = OnlyFile();
  Bytes bad = Read(file);
  bad[24] ^= 0x80;  // the checksum
  for (int i = 0; i < 7; i++) {
    Write(file, bad);
    ASSERT_EQ(Fresh(Walled())->source(), Source::Recast) << i;
    EXPECT_EQ(SetAside().size(), std::min(i + 1, 4)) << i;
  }
  for (const std::string& f : SetAside()) EXPECT_EQ(Read(f), bad) << f;
  EXPECT_EQ(Fresh(Walled())->source(), Source::CacheFolder);
}

// Where the first tile's Detour data begins: at Detour's first mark.
size_t FirstTile(const Bytes& file) {
  const char mark[4] = {'V', 'A', 'N', 'D'};
  return static_cast<size_t>(std::search(file.begin(), file.end(), mark, mark + 4) - file.begin());
}

// Detour's tile header, as ints (DetourNavMesh.h, tile version 7).
enum HeaderInt {
  kMagic,
  kVersion,
  kTileX,
  kTileY,
  kLayer,
  kUserId,
  kPolys,
  kVerts,
  kLinks,
  kDetailMeshes,
  kDetailVerts,
  kDetailTris,
  kBvNodes,
  kOffMeshCons
};

struct TileDamage {
  const char* name;
  HeaderInt field;
  int delta;
  const char* said;  // in the warning; null when the tile is still good
};

// A file whose checksum is right (written by a faulty build, say) still
// reaches Detour only if each tile is laid out as Detour will read it.
TEST_F(NavTileCacheTest, ATileDetourWouldMisreadIsRefused) {
  const TileDamage damages[] = {
      {"user id (unused)", kUserId, 7, nullptr},
      {"mark", kMagic, 1, "Detour's tile mark"},
      {"tile version", kVersion, 1, "Detour tile version 8, expected 7"},
      {"position", kTileX, 1, "expected (0, 0, layer 0)"},
      {"layer", kLayer, 1, "expected (0, 0, layer 0)"},
      {"polygons", kPolys, 1, "polygons, its record"},
      {"vertices", kVerts, 1, "header's counts give"},
      {"links", kLinks, -1, "header's counts give"},
      {"detail meshes", kDetailMeshes, 1, "header's counts give"},
      {"detail vertices", kDetailVerts, 1, "header's counts give"},
      {"detail triangles", kDetailTris, -1, "header's counts give"},
      {"bounding volumes", kBvNodes, 1, "header's counts give"},
      {"off-mesh links", kOffMeshCons, 1, "header's counts give"},
      {"negative", kDetailTris, -100000, "negative count"},
  };
  auto good = Fresh(Walled());
  ASSERT_TRUE(good);
  const std::string file = OnlyFile();
  const Bytes kept = Read(file);
  const size_t header = FirstTile(kept);
  ASSERT_LT(header, kept.size());
  for (const TileDamage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes bad = kept;
    int value;
    std::memcpy(&value, &bad[header + 4 * d.field], 4);
    value += d.delta;
    std::memcpy(&bad[header + 4 * d.field], &value, 4);
    nav_tile_cache::Reseal(bad);
    Write(file, bad);
    Trace::ClearCaptured();
    auto mesh = Fresh(Walled());
    ASSERT_TRUE(mesh);
    ExpectSameMesh(*good, *mesh);
    auto warnings = Warnings();
    if (!d.said) {
      EXPECT_EQ(mesh->source(), Source::CacheFolder);
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    EXPECT_EQ(mesh->source(), Source::Recast);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("tile 0 at byte"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(d.said), std::string::npos) << warnings[0];
    EXPECT_EQ(Read(file), kept);
  }
}

TEST_F(NavTileCacheTest, AFileThatPassesItsChecksumIsStillReadWithCare) {
  auto addToInt = [](Bytes& b, size_t at, int delta) {
    int v;
    std::memcpy(&v, &b[at], 4);
    v += delta;
    std::memcpy(&b[at], &v, 4);
  };
  const Damage damages[] = {
      {"bytes after the last tile", [](Bytes& b) { b.insert(b.end(), 8, 0); }, "8 bytes follow the last tile"},
      {"a tile more than the field has", [&](Bytes& b) { addToInt(b, 12, 1); }, "tiles, the field has"},
      {"a tile longer than the file", [&](Bytes& b) { addToInt(b, FirstTile(b) - 4, 1 << 20); },
       "bytes of Detour data,"},
      {"a tile one byte longer", [&](Bytes& b) { addToInt(b, FirstTile(b) - 4, 1); }, "tile 0 at byte"},
  };
  auto good = Fresh(Walled());
  ASSERT_TRUE(good);
  const std::string file = OnlyFile();
  const Bytes kept = Read(file);
  ASSERT_LT(FirstTile(kept), kept.size());
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes bad = kept;
    d.apply(bad);
    nav_tile_cache::Reseal(bad);
    ExpectRebuilt(file, bad, kept, *good, d.said);
  }
}

// Detour's arrays in one tile's data (tile version 7, 32-bit references):
// a 100-byte header, then vertices, polygons, links, detail meshes, detail
// vertices, detail triangles and bounding-volume nodes.
class TileView {
 public:
  TileView(Bytes& file, size_t at) : b_(file), at_(at) {}
  int Int(int field) const { return Get<int>(at_ + 4 * static_cast<size_t>(field)); }
  size_t verts() const { return at_ + 100; }
  size_t polys() const { return verts() + 12 * Count(kVerts); }
  size_t poly(int i) const { return polys() + 32 * static_cast<size_t>(i); }
  size_t detailMesh(int i) const { return polys() + 32 * Count(kPolys) + 12 * Count(kLinks) + 12 * size_t(i); }
  size_t detailTris() const { return detailMesh(Int(kDetailMeshes)) + 12 * Count(kDetailVerts); }
  size_t bvNode(int n) const { return detailTris() + 4 * Count(kDetailTris) + 16 * static_cast<size_t>(n); }
  size_t end() const { return bvNode(Int(kBvNodes)); }
  template <class T>
  T Get(size_t at) const {
    T v;
    std::memcpy(&v, &b_[at], sizeof v);
    return v;
  }
  template <class T>
  void Set(size_t at, T v) {
    std::memcpy(&b_[at], &v, sizeof v);
  }

 private:
  size_t Count(HeaderInt f) const { return static_cast<size_t>(Int(f)); }
  Bytes& b_;
  size_t at_;
};

constexpr int kOffMeshBase = 14;
constexpr size_t kClimb = 68, kBoundsMin = 72, kQuantFactor = 96;  // header bytes

struct InTileDamage {
  const char* name;
  std::function<void(TileView&)> apply;
  const char* said;
};

// A tile whose counts and size are right can still hold indices Detour
// follows blindly (out of range reads, a spin in the bounding volumes, a
// read through null): each is refused before Detour sees it.
TEST_F(NavTileCacheTest, AnIndexDetourWouldFollowBlindlyIsRefused) {
  const float nan = std::nanf("");
  // The first leaf of the bounding-volume tree, and the first triangle of polygon 0's detail mesh.
  auto leaf = [](const TileView& t) {
    int n = 0;
    while (t.Get<int>(t.bvNode(n) + 12) < 0) n++;
    return t.bvNode(n) + 12;
  };
  auto firstTri = [](const TileView& t) { return t.detailTris() + 4 * t.Get<uint32_t>(t.detailMesh(0) + 4); };
  const InTileDamage damages[] = {
      {"vertex index past the tile's", [](TileView& t) { t.Set<uint16_t>(t.poly(0) + 6, uint16_t(t.Int(kVerts))); },
       "polygon 0's vertex 1 is"},
      {"seven vertices", [](TileView& t) { t.Set<uint8_t>(t.poly(0) + 30, 7); }, "has 7 vertices, expected 3 to 6"},
      {"two vertices", [](TileView& t) { t.Set<uint8_t>(t.poly(0) + 30, 2); }, "has 2 vertices"},
      {"edge to a polygon past the tile's",
       [](TileView& t) { t.Set<uint16_t>(t.poly(0) + 16, uint16_t(t.Int(kPolys) + 1)); },
       "polygon 0's edge 0 leads to"},
      {"edge toward no side", [](TileView& t) { t.Set<uint16_t>(t.poly(0) + 16, 0x8000 | 8); }, "leads to 32776"},
      {"off-mesh polygon", [](TileView& t) { t.Set<uint8_t>(t.poly(0) + 31, 0x40); }, "is not a ground polygon"},
      {"off-mesh links from polygon 0", [](TileView& t) { t.Set<int>(4 * kOffMeshBase + t.verts() - 100, 0); },
       "off-mesh links"},
      {"vertex not a number", [&](TileView& t) { t.Set<float>(t.verts() + 4, nan); }, "vertex 0 is not a point"},
      {"vertex far off the field", [](TileView& t) { t.Set<float>(t.verts(), 1e7f); }, "vertex 0 is not a point"},
      {"detail mesh past the tile's triangles",
       [](TileView& t) { t.Set<uint32_t>(t.detailMesh(0) + 4, uint32_t(t.Int(kDetailTris))); },
       "polygon 0's detail mesh"},
      {"detail corner past the mesh's", [&](TileView& t) { t.Set<uint8_t>(firstTri(t), 250); }, "has corner 250"},
      {"no rim edge",
       [&](TileView& t) {
         for (int k = 0; k < t.Get<uint8_t>(t.detailMesh(0) + 9); k++) t.Set<uint8_t>(firstTri(t) + 4 * k + 3, 0);
       },
       "marks no edge as the polygon's rim"},
      {"leaf past the polygons", [&](TileView& t) { t.Set<int>(leaf(t), t.Int(kPolys)); }, "bounding-volume node"},
      {"subtree past the last node", [](TileView& t) { t.Set<int>(t.bvNode(0) + 12, -(t.Int(kBvNodes) + 1)); },
       "bounding-volume node 0 holds"},
      {"scale of no size", [](TileView& t) { t.Set<float>(t.verts() - 100 + kQuantFactor, 0); }, "not positive"},
      {"bounds off the field", [](TileView& t) { t.Set<float>(t.verts() - 100 + kBoundsMin, -500); },
       "not on the field"},
      {"climb not a number", [&](TileView& t) { t.Set<float>(t.verts() - 100 + kClimb, nan); }, "not finite"},
  };
  auto good = Fresh(Walled());
  ASSERT_TRUE(good);
  const std::string file = OnlyFile();
  Bytes kept = Read(file);
  const size_t header = FirstTile(kept);
  ASSERT_LT(header, kept.size());
  {
    // The view lays the tile out as its record's size says.
    TileView t(kept, header);
    uint32_t size = 0;
    std::memcpy(&size, &kept[header - 4], 4);
    ASSERT_EQ(t.end(), header + size);
  }
  for (const InTileDamage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes bad = kept;
    TileView t(bad, header);
    d.apply(t);
    ASSERT_NE(bad, kept);
    nav_tile_cache::Reseal(bad);
    ExpectRebuilt(file, bad, kept, *good, d.said);
  }
}

// What the fuzzer found and kept goes through the same input in every run.
TEST_F(NavTileCacheTest, TheFuzzersKeptInputsAreSafe) {
  const fs::path corpus = fs::path(FixturePath("")) / ".." / "fuzz" / "corpus" / "nav_tiles";
  size_t inputs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().string());
    Bytes b = Read(entry.path().string());
    TileFileInput(b.data(), b.size(), folder);
    inputs++;
  }
  EXPECT_GE(inputs, 2u);
}

TEST_F(NavTileCacheTest, AFolderThatCannotBeWrittenStillBuilds) {
  // Not even root makes a folder inside a file.
  const std::string blocker = Files::Combine(MakeTempDir("navtiles-blocked"), "plain-file");
  Write(blocker, Bytes{'x'});
  NavMeshData::SetCacheFolder(Files::Combine(blocker, "navmesh"));
  for (int run = 0; run < 2; run++) {
    auto mesh = Fresh(Walled());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->source(), Source::Recast);
    EXPECT_GT(mesh->polygonCount(), 0);
  }
  auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u);  // one for each build
  EXPECT_NE(warnings[0].find("are not kept"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(blocker), std::string::npos) << warnings[0];
}

TEST_F(NavTileCacheTest, AFolderInTheFilesPlaceIsWarnedAboutAndLeftAlone) {
  ASSERT_TRUE(Fresh(Walled()));
  const std::string file = OnlyFile();
  fs::remove(file);
  fs::create_directory(file);
  auto mesh = Fresh(Walled());
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->source(), Source::Recast);
  auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(file + ": the file cannot be"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("cannot be renamed into place"), std::string::npos) << warnings[1];
  // Nothing half-written is left beside it.
  EXPECT_EQ(Listed(), std::vector<std::string>{file});
  EXPECT_TRUE(fs::is_directory(file));
}

// Each bomb spot is a field of its own; the folder must not fill with them.
TEST_F(NavTileCacheTest, TheFolderKeepsOnlyTheFieldsUsedLast) {
  auto field = [](int i) {
    NavGeometry g;
    g.AddQuad(Matrix4{}, Vector3::Zero(), Vector2(12, 12));
    g.AddBox(PlacedAt(Vector3(-4 + 0.4f * static_cast<float>(i), 0.5f, 0)), Vector3::Zero(), Vector3(1, 1, 1));
    return g;
  };
  const int kFields = 20;
  for (int i = 0; i < kFields; i++) {
    ASSERT_EQ(Fresh(field(i))->source(), Source::Recast) << i;
    // The first field is played again and again. The pause outlasts the
    // clock tick that file times are taken at.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Fresh(field(0))->source(), Source::CacheFolder) << i;
  }
  EXPECT_EQ(Listed().size(), 16u);
  EXPECT_EQ(Fresh(field(kFields - 1))->source(), Source::CacheFolder);
  EXPECT_EQ(Fresh(field(1))->source(), Source::Recast);  // the oldest, gone
  EXPECT_TRUE(Warnings().empty());
}

// The running game keeps them in its data folder, and only while it runs.
TEST_F(NavTest, TheServerKeepsTilesInTheDataFolder) {
  NavMeshData::ForgetLastBuild();
  Ground();
  ASSERT_TRUE(Build());
  EXPECT_EQ(server->mesh()->source(), NavMeshData::Source::Recast);
  const std::string folder = Files::Combine(dataDir, "navmesh");
  auto count = [&] {
    std::error_code ec;
    return std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator());
  };
  EXPECT_EQ(count(), 1);

  Restart();
  server = NavigationServer::Get();
  surface = nullptr;
  NavMeshData::ForgetLastBuild();
  Ground();
  ASSERT_TRUE(Build());
  EXPECT_EQ(server->mesh()->source(), NavMeshData::Source::CacheFolder);

  engine.reset();
  NavMeshData::ForgetLastBuild();
  NavGeometry other;
  other.AddQuad(Matrix4{}, Vector3::Zero(), Vector2(9, 9));
  auto mesh = NavMeshData::Build(other, {});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->source(), NavMeshData::Source::Recast);
  EXPECT_EQ(count(), 1);
}

}  // namespace

}  // namespace volley
