// Built navigation tiles kept in a folder between runs. A file is named
// from a hash of everything the build read and holds all of that too, so
// only an exact match is used, and its tiles are checked the way Detour
// will read them before Detour sees them. It is only a cache: a missing,
// stale or damaged file costs one Recast build, which writes it afresh.
#pragma once

#include <string>
#include <vector>

#include "platform/navigation/nav_mesh.h"

struct rcConfig;

namespace volley {

// One tile as Recast left it.
struct NavTileRecord {
  std::vector<unsigned char> bytes;  // Detour's tile data; empty where the tile has no ground
  int polygons = 0;
  float area = 0;
  Vector3 lo, hi;
};

namespace nav_tile_cache {

// The build's whole input as bytes; equal keys build equal tiles.
// `verts` are the geometry's vertices as Recast reads them, `base` the
// whole field's grid and cell counts.
std::vector<unsigned char> Key(const rcConfig& base, const std::vector<float>& verts, const NavGeometry& geometry,
                               const NavBuildSettings& settings, int tileCells);

// Where in `folder` the tiles built from `key` are kept.
std::string PathFor(const std::string& folder, const std::vector<unsigned char>& key);

// What the field's tiles must fit.
struct TileLimits {
  int tilesX = 1;  // tile t lies at (t % tilesX, t / tilesX)
  size_t count = 0;
  int maxPolys = 0;  // Detour's room for one tile's polygons
  Bounds room;       // every point of every tile lies inside
};

// The tiles stored for `key` when the file holds exactly those and passes
// every check. A file that is there but cannot be used is a warning, and
// false as when there is none; one that was read but is damaged is also
// set aside under another name, never to be read again.
bool Load(const std::string& folder, const std::vector<unsigned char>& key, const TileLimits& limits,
          std::vector<NavTileRecord>& tiles);

// Writes the file under a temporary name and renames it into place, so a
// process racing on the same field sees one whole file or the other. A
// failure is a warning. The folder keeps only the most recently used files.
void Save(const std::string& folder, const std::vector<unsigned char>& key, const std::vector<NavTileRecord>& tiles);

// Makes the header's size and checksum fit the contents again: tests change
// a file behind the checksum's back to reach the checks after it.
void Reseal(std::vector<unsigned char>& file);

}  // namespace nav_tile_cache

}  // namespace volley
