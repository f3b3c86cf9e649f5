// The level's walkable surface. BuildNavMesh() rebuilds the mesh at run time
// from the scene's geometry and hands it to the NavigationServer, which
// replaces the previous mesh and puts every enabled agent back on the new
// one where its node stands.
//
// What is collected (one rule, whole live scene):
//  - every enabled, non-trigger collider (box, sphere, capsule, mesh) on an
//    object active in the hierarchy, and every enabled NavMeshSource,
//  - whose object's layer is in `layerMask`,
//  - except those on an object that carries a NavMeshAgent or a simulated
//    (non-kinematic) rigid body, or that descends from such an object:
//    units, ragdoll bones and flying things move, so they are not ground.
// With `collectChildrenOnly` only this object's own hierarchy is searched.
//
// Geometry with no walkable area logs a warning and leaves no mesh (agents
// then stand still); it is not an error. A surface that is disabled or
// destroyed (a scene reload) takes its mesh away with it.
#pragma once

#include "platform/core/component.h"

namespace volley {

struct NavGeometry;

class NavMeshSurface : public Component {
  VOLLEY_COMPONENT(NavMeshSurface)
 public:
  // Sized for a field of about 40 by 80 units and units 1.8 tall; a cell
  // of 0.3 keeps a rebuild of that field within a few milliseconds.
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  float agentClimb = 0.4f;
  float agentMaxSlope = 45;  // degrees, below 90
  float cellSize = 0.3f;
  float cellHeight = 0.1f;
  float minRegionArea = 1.0f;  // square units; smaller islands are dropped
  int layerMask = -1;          // bit per layer; all by default
  bool collectChildrenOnly = false;
  // Builds once before the first frame; the level manager builds itself.
  bool buildOnStart = false;

  // True when a mesh with walkable area was built and is now in use.
  bool BuildNavMesh();
  // The geometry the rule above collects right now.
  void CollectGeometry(NavGeometry& out) const;

  void BeforeFirstFrame() override;
  void OnDisabled() override;
  void Validate(FieldErrors& errors) const override;
};

}  // namespace volley
