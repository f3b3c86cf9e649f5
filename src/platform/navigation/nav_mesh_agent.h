// An agent that walks its node over the navigation mesh toward a
// destination, avoiding other agents (DetourCrowd).
//
// The NavigationServer moves agents' nodes once per frame, in the
// navigation step: after the every-frame moments and the routines, before
// animation. A destination set in EveryFrame is therefore acted on in the
// same frame.
//
// - An agent is "on the mesh" while it is active and enabled and a mesh
//   exists; it joins the crowd at the mesh point nearest its node, and its
//   node is put there by the next navigation step.
// - SetDestination: a destination off the mesh goes to the nearest point on
//   it. Before any mesh exists the destination is kept and used once one is
//   built.
// - Stopped: keeps its path, does not move, reports zero velocity.
// - Disabled (or its object deactivated): leaves the crowd, its node is no
//   longer moved and its path is dropped; enabled again, it is put back on
//   the mesh where its node stands.
// - When something else moves the node (a parent, a script) by more than
//   kResyncDistance since the agent last wrote it, the agent continues
//   from the node's new place (snapped onto the mesh).
// - Arrival: the agent brakes to rest where the path left is its stopping
//   distance. The crowd keeps a body off the mesh's border, so a
//   destination on the very edge is reached to within a few tenths.
// - Speed, acceleration and the stopped flag take effect at once; radius
//   and height are read when the agent joins the crowd.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class NavigationServer;

class NavMeshAgent : public Component {
  VOLLEY_COMPONENT(NavMeshAgent)
 public:
  static constexpr float kResyncDistance = 0.01f;

  NavMeshAgent() = default;
  // A copy (instantiation) has the settings and the stopped flag, but no
  // path and no place in the crowd until it is enabled on its own.
  NavMeshAgent(const NavMeshAgent& o);

  float speed = 3.5f;          // units per second
  float acceleration = 8;      // units per second squared
  float angularSpeed = 360;    // degrees per second; the node turns about the vertical toward its motion
  float stoppingDistance = 0;  // arrives when the path left is this short
  float radius = 0.4f;
  float height = 1.8f;

  bool isStopped() const { return stopped_; }
  void SetStopped(bool stopped);
  // False when there is no mesh yet (the destination is kept) or the agent
  // is not active and enabled (it is ignored).
  bool SetDestination(Vector3 target);
  // The destination as snapped onto the mesh (the raw one before a mesh exists).
  Vector3 destination() const { return destination_; }
  bool hasPath() const { return hasDestination_; }
  void ResetPath();
  // World units per second; zero while stopped, disabled or off the mesh.
  Vector3 velocity() const;
  // Length of the path left to the destination; 0 without one.
  float remainingDistance() const;
  // Moves the agent and its node to the mesh point nearest `position`,
  // keeping its destination. False when there is no mesh.
  bool Warp(Vector3 position);
  // Turns the node about the vertical toward `point`, at most angularSpeed
  // times `seconds`: an agent standing still faces what it deals with.
  void TurnToward(Vector3 point, float seconds);
  bool isOnNavMesh() const { return crowdIndex_ >= 0; }

  void Create() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;
  void Validate(FieldErrors& errors) const override;

 private:
  friend class NavigationServer;
  bool stopped_ = false;
  bool hasDestination_ = false;
  bool destinationSnapped_ = false;
  bool arrived_ = false;
  Vector3 destination_;
  Vector3 requested_;  // as asked, re-snapped onto a rebuilt mesh
  Vector3 lastWritten_;
  Vector3 pinned_;                             // where a stopped agent stays
  int crowdIndex_ = -1;                        // runtime; copies start outside the crowd
  float yaw_ = 0;                              // degrees, as last written
  unsigned long long writtenVersion_ = ~0ULL;  // the node's version after our last write
  NavigationServer* server_ = nullptr;
};

}  // namespace volley
