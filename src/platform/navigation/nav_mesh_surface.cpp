/*
 * Gathers the scene's walkable geometry, builds a mesh from it and gives that mesh to the
 * navigation server. CollectGeometry walks the object tree from the roots or from this object, and
 * BuildNavMesh copies the surface's settings, runs the build and reports failure as a warning. The
 * surface keeps no mesh itself: it passes its own address as the owner, and OnDisabled uses the
 * same address to release the mesh.
 */
#include "platform/navigation/nav_mesh_surface.h"

#include <cmath>
#include <string>

#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_source.h"
#include "platform/navigation/navigation_server.h"

namespace volley {

// Colliders are read in nav_mesh_colliders.cpp.
void AppendColliderTriangles(const SceneObject& object, NavGeometry& out);
// True when the object's own colliders and those below it are not ground.
bool CarriesMovingBody(const SceneObject& object);

namespace {

// Depth-first walk that appends to `out`. The two early returns cut off the whole subtree, while
// the layer test skips only this object's own geometry: a child on a wanted layer still counts
// below a parent on an unwanted one.
void Collect(const SceneObject& object, int layerMask, NavGeometry& out) {
  if (!object.Alive() || !object.activeInHierarchy()) return;
  if (object.GetComponent<NavMeshAgent>() || CarriesMovingBody(object)) return;
  // Masking with 31 keeps the shift within the width of an int. Layer 3 tests bit 8, so a
  // layerMask of 8 takes that layer alone.
  if (layerMask & (1 << (object.layer & 31))) {
    for (NavMeshSource* s : object.GetComponents<NavMeshSource>())
      if (s->enabled()) s->AppendWorldTriangles(out);
    AppendColliderTriangles(object, out);
  }
  for (Node* child : object.node()->children()) Collect(*child->object(), layerMask, out);
}

}  // namespace

void NavMeshSurface::CollectGeometry(NavGeometry& out) const {
  if (collectChildrenOnly) {
    // Starts at this object itself, so its own colliders count, and an agent or moving body on it
    // leaves nothing to collect.
    Collect(*object(), layerMask, out);
    return;
  }
  for (SceneObject* root : Scene::RootObjects()) Collect(*root, layerMask, out);
}

bool NavMeshSurface::BuildNavMesh() {
  NavigationServer* server = NavigationServer::Get();
  if (!server) {
    Log::Warning("NavMeshSurface '" + name() + "': no navigation server is running; no mesh was built");
    return false;
  }
  NavGeometry geometry;
  CollectGeometry(geometry);
  NavBuildSettings s;
  s.agentRadius = agentRadius;
  s.agentHeight = agentHeight;
  s.agentClimb = agentClimb;
  s.agentMaxSlope = agentMaxSlope;
  s.cellSize = cellSize;
  s.cellHeight = cellHeight;
  s.minRegionArea = minRegionArea;
  std::string why;
  auto mesh = NavMeshData::Build(geometry, s, &why);
  if (!mesh) {
    Log::Warning("NavMeshSurface '" + name() + "': no walkable area from " + std::to_string(geometry.triangleCount()) +
                 " triangles: " + why);
    // A failed build also drops the mesh in use, whichever surface built it, so agents do not go
    // on walking over ground that may have changed.
    server->SetMesh(nullptr);
    return false;
  }
  // The owner is only compared as an address, which lets ReleaseMesh tell this surface's mesh from
  // a later one set by another surface.
  server->SetMesh(std::move(mesh), this);
  return true;
}

void NavMeshSurface::OnDisabled() {
  if (NavigationServer* server = NavigationServer::Get()) server->ReleaseMesh(this);
}

void NavMeshSurface::BeforeFirstFrame() {
  // The result can be ignored because BuildNavMesh logs its own failures.
  if (buildOnStart) BuildNavMesh();
}

void NavMeshSurface::Validate(FieldErrors& errors) const {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0; };
  if (!nonNegative(agentRadius)) errors.Fail("agentRadius", "a radius of 0 or more");
  if (!positive(agentHeight)) errors.Fail("agentHeight", "a height above 0");
  if (!nonNegative(agentClimb)) errors.Fail("agentClimb", "a climb of 0 or more");
  // NaN fails both comparisons, so this needs no separate finite check.
  if (!(agentMaxSlope >= 0 && agentMaxSlope < 90)) errors.Fail("agentMaxSlope", "degrees from 0 to below 90");
  if (!positive(cellSize)) errors.Fail("cellSize", "a cell size above 0");
  if (!positive(cellHeight)) errors.Fail("cellHeight", "a cell height above 0");
  if (!nonNegative(minRegionArea)) errors.Fail("minRegionArea", "an area of 0 or more");
}

VOLLEY_REGISTER(NavMeshSurface) {
  t.Field("agentRadius", &NavMeshSurface::agentRadius);
  t.Field("agentHeight", &NavMeshSurface::agentHeight);
  t.Field("agentClimb", &NavMeshSurface::agentClimb);
  t.Field("agentMaxSlope", &NavMeshSurface::agentMaxSlope);
  t.Field("cellSize", &NavMeshSurface::cellSize);
  t.Field("cellHeight", &NavMeshSurface::cellHeight);
  t.Field("minRegionArea", &NavMeshSurface::minRegionArea);
  t.Field("layerMask", &NavMeshSurface::layerMask);
  t.Field("collectChildrenOnly", &NavMeshSurface::collectChildrenOnly);
  t.Field("buildOnStart", &NavMeshSurface::buildOnStart);
}

}  // namespace volley
