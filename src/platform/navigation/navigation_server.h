// The navigation subsystem: holds the one navigation mesh in use and the
// crowd of agents on it. Registered as the "navigation" server; its
// Navigate(dt) hook is frame step 5 (after the every-frame moments and the
// routines, before animation): it pulls nodes that something else moved,
// steps the crowd by the frame time, then writes agents' positions and
// rotations to their nodes. Nothing moves at time scale 0.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace volley {

class NavMeshAgent;
class NavMeshData;

class NavigationServer : public Server {
 public:
  NavigationServer();
  ~NavigationServer() override;
  // The running engine's navigation server, or null.
  static NavigationServer* Get();

  void Navigate(float dt) override;

  // Replaces the mesh; every enabled agent re-joins at its node. Null
  // removes the mesh (agents stand still). `owner` is the surface that
  // built it, which takes it away again when it goes.
  void SetMesh(std::unique_ptr<NavMeshData> mesh, const void* owner = nullptr);
  // Removes the mesh if `owner` built it.
  void ReleaseMesh(const void* owner);
  const NavMeshData* mesh() const { return mesh_.get(); }
  bool hasMesh() const { return mesh_ != nullptr; }
  // The mesh point nearest `p` (any distance); false without a mesh.
  bool NearestPoint(Vector3 p, Vector3& out) const;

  // Agents call these from their moments.
  void AgentEnabled(NavMeshAgent* agent);
  void AgentDisabled(NavMeshAgent* agent);
  void DestinationChanged(NavMeshAgent* agent);
  void ParametersChanged(NavMeshAgent* agent);
  void Warp(NavMeshAgent* agent, Vector3 position);
  Vector3 AgentVelocity(const NavMeshAgent* agent) const;
  float RemainingDistance(const NavMeshAgent* agent) const;

  int crowdAgentCount() const;
  // Detour's crowd (a dtCrowd*), for benchmarks that drive DetourCrowd
  // itself on copies of the agents. Opaque here, so that this header needs
  // no Detour one.
  void* nativeCrowd() const;

 private:
  void RebuildCrowd();
  void AddToCrowd(NavMeshAgent* agent);
  void RemoveFromCrowd(NavMeshAgent* agent);
  void RequestTarget(NavMeshAgent* agent);
  void UpdateArrival(NavMeshAgent* agent);
  float DesiredSpeed(const NavMeshAgent* agent) const;

  std::unique_ptr<NavMeshData> mesh_;
  const void* meshOwner_ = nullptr;
  // The crowd, typed in the module's internal/detour_parts.h.
  struct Detour;
  std::unique_ptr<Detour> detour_;
  int crowdCapacity_ = 0;
  float crowdMaxRadius_ = 0;
  std::vector<NavMeshAgent*> agents_;   // active and enabled, in join order
  std::vector<NavMeshAgent*> byIndex_;  // crowd index -> agent
};

}  // namespace volley
