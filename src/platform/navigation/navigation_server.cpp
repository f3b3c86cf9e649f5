/*
 * Runs a Detour crowd on the current mesh and carries its results over to the agents' nodes.
 * Agents register when enabled and stay in agents_ even without a mesh; crowdIndex_ is -1 until
 * they have a place in the crowd. SetMesh throws the old crowd away and RebuildCrowd adds the
 * registered agents again. Each Navigate call first takes in outside moves and speed limits, then
 * updates the crowd, then handles arrival and writes positions and headings to the nodes. The
 * crowd may be null at any time, so entry points check it before use.
 */
#include "platform/navigation/navigation_server.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "platform/core/files.h"
#include "platform/core/library_time.h"
#include "platform/core/log.h"
#include "platform/navigation/internal/detour_parts.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/navigation/nav_mesh_agent.h"

namespace volley {

namespace {

NavigationServer* gServer = nullptr;

// Arrival is declared this close to the stopping distance.
constexpr float kArriveTolerance = 0.05f;
// An arrived agent pushed this much further than its stopping distance walks back.
constexpr float kResumeDistance = 0.5f;
// A destination this close to the current one only slides the path's end.
constexpr float kSlideTarget = 1.0f;
constexpr float kSameTarget = 1e-4f;
constexpr float kRadToDeg = 57.29577951f;
constexpr unsigned char kAvoidDivs = 5, kAvoidRings = 2, kAvoidDepth = 2;

// V and Put convert between Vector3 and the float triples Detour works on, with the same axis
// order and no scaling.
Vector3 V(const float* p) { return Vector3(p[0], p[1], p[2]); }
void Put(float* out, Vector3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The same as Quaternion::Euler(0, degrees, 0), without the general case.
Quaternion Yaw(float degrees) {
  // A quaternion holds half the angle: 90 degrees gives h = 0.785 radians and the rotation (0,
  // 0.707, 0, 0.707).
  float h = degrees * (0.5f / kRadToDeg);
  return Quaternion(0, std::sin(h), 0, std::cos(h));
}

// Adds up the legs from the agent through the corners the crowd has looked ahead to. Those may
// stop short of the goal; then the rest is a straight line to the corridor's target, so the sum is
// an estimate and reachesEnd is false. Corners 3 and then 4 units on, with the target 10 beyond,
// give 17.
float CornerDistance(const dtCrowdAgent* ag, bool* reachesEnd) {
  float d = 0;
  Vector3 at = V(ag->npos);
  for (int i = 0; i < ag->ncorners; i++) {
    Vector3 c = V(&ag->cornerVerts[static_cast<size_t>(i) * 3]);
    d += Vector3::Distance(at, c);
    at = c;
  }
  bool end = ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
  if (!end) d += Vector3::Distance(at, V(ag->corridor.getTarget()));
  if (reachesEnd) *reachesEnd = end;
  return d;
}

}  // namespace

// Level loads find the tiles that an earlier run built for the same field.
NavigationServer::NavigationServer() : detour_(std::make_unique<Detour>()) {
  gServer = this;
  NavMeshData::SetCacheFolder(Files::Combine(Files::PersistentDataPath(), "navmesh"));
}

// Agents can outlive the server, so they are cut loose here; one enabled later looks for a server
// again.
NavigationServer::~NavigationServer() {
  NavMeshData::SetCacheFolder("");
  for (NavMeshAgent* a : agents_) {
    a->crowdIndex_ = -1;
    a->server_ = nullptr;
  }
  dtFreeCrowd(detour_->crowd);
  // A newer server may already have taken the global; it is left in place.
  if (gServer == this) gServer = nullptr;
}

NavigationServer* NavigationServer::Get() { return gServer; }

void* NavigationServer::nativeCrowd() const { return detour_->crowd; }

// The constant exists for its initializer, which registers the factory during static
// initialization.
[[maybe_unused]] static const bool kRegistered = RegisterServerFactory(
    "navigation", 20,
    [](const EngineOptions&) -> std::unique_ptr<Server> { return std::make_unique<NavigationServer>(); });

bool NavigationServer::NearestPoint(Vector3 p, Vector3& out) const { return mesh_ && mesh_->NearestPoint(p, out); }

// A mesh set without an owner is not released this way, and a surface whose mesh has since been
// replaced changes nothing.
void NavigationServer::ReleaseMesh(const void* owner) {
  if (owner && owner == meshOwner_) SetMesh(nullptr);
}

// The crowd points into the mesh, so it is freed before mesh_ is replaced. The indices are cleared
// with it because they mean nothing in another crowd. With a null mesh the agents stay registered
// and wait for the next one.
void NavigationServer::SetMesh(std::unique_ptr<NavMeshData> mesh, const void* owner) {
  meshOwner_ = mesh ? owner : nullptr;
  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  byIndex_.clear();
  dtFreeCrowd(detour_->crowd);
  detour_->crowd = nullptr;
  crowdCapacity_ = 0;
  mesh_ = std::move(mesh);
  if (!mesh_) return;
  RebuildCrowd();
}

// A fresh crowd on the current mesh with every registered agent re-added
// where its node stands, keeping its velocity and destination.
void NavigationServer::RebuildCrowd() {
  // Read before the old crowd is freed, one entry per agent in the order of agents_, which the
  // last loop relies on. After SetMesh no indices are left, so these are zero; speeds carry over
  // when AddToCrowd asks for a larger crowd.
  std::vector<Vector3> velocities;
  for (NavMeshAgent* a : agents_)
    velocities.push_back(detour_->crowd && a->crowdIndex_ >= 0 ? V(detour_->crowd->getAgent(a->crowdIndex_)->vel)
                                                               : Vector3::Zero());
  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  byIndex_.clear();
  dtFreeCrowd(detour_->crowd);
  detour_->crowd = nullptr;
  if (!mesh_) return;
  float maxRadius = 1.0f;
  for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
  // Detour fixes the capacity at init, so it grows by doubling and keeps at least one slot spare:
  // 128 agents need 129 and get 256.
  int capacity = std::max(crowdCapacity_, 128);
  while (capacity < static_cast<int>(agents_.size()) + 1) capacity *= 2;
  detour_->crowd = dtAllocCrowd();
  // On failure the crowd goes back to null, which the other methods treat like having no mesh; the
  // agents stay registered with index -1.
  if (!detour_->crowd || !detour_->crowd->init(capacity, maxRadius, mesh_->detour().mesh)) {
    Log::Error("navigation: the crowd of " + std::to_string(capacity) + " agents could not be set up");
    dtFreeCrowd(detour_->crowd);
    detour_->crowd = nullptr;
    return;
  }
  // Starts from Detour's defaults for slot 0 and changes only the sampling. ParamsOf gives agents
  // this same slot.
  dtObstacleAvoidanceParams avoid = *detour_->crowd->getObstacleAvoidanceParams(0);
  // Medium sampling: crowds of a few hundred stay within a millisecond.
  avoid.adaptiveDivs = kAvoidDivs;
  avoid.adaptiveRings = kAvoidRings;
  avoid.adaptiveDepth = kAvoidDepth;
  detour_->crowd->setObstacleAvoidanceParams(0, &avoid);
  // Both limits must be set before the agents are added: AddToCrowd compares against them, and
  // with stale values it would call back into this method.
  crowdCapacity_ = capacity;
  crowdMaxRadius_ = maxRadius;
  byIndex_.assign(static_cast<size_t>(capacity), nullptr);
  for (size_t i = 0; i < agents_.size(); i++) {
    NavMeshAgent* a = agents_[i];
    AddToCrowd(a);
    // An agent that found no place on the mesh still has index -1 and is passed over.
    if (a->crowdIndex_ >= 0) Put(detour_->crowd->getEditableAgent(a->crowdIndex_)->vel, velocities[i]);
  }
}

namespace {

// The ranges scale with the body: a radius of 0.4 looks 3.2 units around for neighbours and
// optimizes its path over 12. They are fixed on joining, since ParametersChanged updates only
// speed and acceleration.
dtCrowdAgentParams ParamsOf(const NavMeshAgent& a, float maxSpeed) {
  dtCrowdAgentParams p{};
  p.radius = a.radius;
  p.height = a.height;
  p.maxAcceleration = a.acceleration;
  p.maxSpeed = maxSpeed;
  p.collisionQueryRange = a.radius * 8;
  p.pathOptimizationRange = a.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  p.userData = const_cast<NavMeshAgent*>(&a);
  return p;
}

}  // namespace

void NavigationServer::AddToCrowd(NavMeshAgent* a) {
  if (!detour_->crowd || a->crowdIndex_ >= 0) return;
  // A crowd cannot grow or take a larger radius after init, so it is rebuilt. With the floor of
  // 1.0, a radius of 0.4 fits, while 1.5 forces a rebuild unless a larger agent was there already.
  if (a->radius > crowdMaxRadius_ || static_cast<int>(agents_.size()) > crowdCapacity_) {
    RebuildCrowd();  // adds every registered agent, this one included
    return;
  }
  Vector3 at;
  // Without a point on the mesh the agent stays registered and is tried again at the next rebuild
  // or when it is enabled again.
  if (!mesh_->NearestPoint(a->node()->position(), at)) return;
  dtCrowdAgentParams params = ParamsOf(*a, a->stopped_ ? 0.0f : a->speed);
  float pos[3];
  Put(pos, at);
  int idx = detour_->crowd->addAgent(pos, &params);
  if (idx < 0) return;
  a->crowdIndex_ = idx;
  byIndex_[static_cast<size_t>(idx)] = a;
  // The node is put on the mesh by the next navigation step, not here: a
  // unit that switches its agent off while it is being created (a rider)
  // keeps its place.
  a->lastWritten_ = a->node()->position();
  // Recording the node's present state keeps Navigate from seeing an outside move, while the gap
  // between it and the crowd position makes a walking agent's node move there.
  a->writtenVersion_ = a->node()->version();
  a->pinned_ = at;
  // The old snapped point may belong to an earlier mesh, so the destination is snapped afresh from
  // what was first asked for.
  if (a->hasDestination_) {
    a->destination_ = a->requested_;
    a->destinationSnapped_ = false;
    RequestTarget(a);
  }
}

void NavigationServer::RemoveFromCrowd(NavMeshAgent* a) {
  if (detour_->crowd && a->crowdIndex_ >= 0) {
    detour_->crowd->removeAgent(a->crowdIndex_);
    byIndex_[static_cast<size_t>(a->crowdIndex_)] = nullptr;
  }
  a->crowdIndex_ = -1;
}

void NavigationServer::AgentEnabled(NavMeshAgent* a) {
  // Registered before AddToCrowd, because a rebuild started there adds only the agents in this
  // list. The search keeps a second enable from listing an agent twice.
  if (std::find(agents_.begin(), agents_.end(), a) == agents_.end()) agents_.push_back(a);
  AddToCrowd(a);
}

void NavigationServer::AgentDisabled(NavMeshAgent* a) {
  RemoveFromCrowd(a);
  agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
}

// Snaps the agent's requested destination onto the mesh and hands it to the crowd.
void NavigationServer::RequestTarget(NavMeshAgent* a) {
  if (!detour_->crowd || a->crowdIndex_ < 0 || !a->hasDestination_) return;
  Vector3 snapped;
  // A destination already snapped is used again as it is, so a repeated request does not drift to
  // another point.
  if (!a->destinationSnapped_) {
    if (!mesh_->NearestPoint(a->requested_, snapped)) return;
  } else {
    snapped = a->destination_;
  }
  const dtNavMeshQuery* q = detour_->crowd->getNavMeshQuery();
  const dtQueryFilter* filter = detour_->crowd->getFilter(0);
  // The extents are half sizes. The point is already on the mesh, so a small box is enough to find
  // the polygon reference the crowd needs.
  float pos[3], ext[3] = {0.1f, 0.2f, 0.1f}, onPoly[3];
  Put(pos, snapped);
  dtPolyRef ref = 0;
  {
    VOLLEY_LIBRARY_SCOPE(Navigation);
    if (dtStatusFailed(q->findNearestPoly(pos, ext, filter, &ref, onPoly)) || !ref) return;
  }
  dtCrowdAgent* ag = detour_->crowd->getEditableAgent(a->crowdIndex_);
  // Both values must be read before the lines below clear arrived_ and alter the target. They tell
  // whether the agent is already following a path that can be kept.
  bool wasValid = ag->targetState == DT_CROWDAGENT_TARGET_VALID && !a->arrived_;
  Vector3 before = V(ag->targetPos);
  a->destination_ = V(onPoly);
  a->destinationSnapped_ = true;
  a->arrived_ = false;
  if (wasValid && (a->destination_ - before).SqrMagnitude() < kSameTarget * kSameTarget) return;
  // A target moved by 0.3 slides the corridor's end; one moved by 2 is planned anew, as is one
  // whose slide fails. The crowd's target is then read back from the corridor, since a slide along
  // the mesh can end short of the point asked for.
  if (wasValid && (a->destination_ - before).SqrMagnitude() < kSlideTarget * kSlideTarget && [&] {
        VOLLEY_LIBRARY_SCOPE(Navigation);
        return ag->corridor.moveTargetPosition(onPoly, mesh_->detour().query, filter);
      }()) {
    // A target that creeps (a point ahead of a runner, a walking archer)
    // keeps its corridor instead of planning anew every frame.
    dtVcopy(ag->targetPos, ag->corridor.getTarget());
    ag->targetRef = ag->corridor.getLastPoly();
    return;
  }
  VOLLEY_LIBRARY_SCOPE(Navigation);
  // This only files the request; the path is planned during later crowd updates. Until the target
  // state is valid, braking and arrival are left alone.
  detour_->crowd->requestMoveTarget(a->crowdIndex_, ref, onPoly);
}

void NavigationServer::DestinationChanged(NavMeshAgent* a) {
  if (!detour_->crowd || a->crowdIndex_ < 0) return;
  if (!a->hasDestination_) {
    detour_->crowd->resetMoveTarget(a->crowdIndex_);
    return;
  }
  RequestTarget(a);
}

// The target is left in place, so an agent released from a stop walks on along its path.
void NavigationServer::ParametersChanged(NavMeshAgent* a) {
  if (!detour_->crowd || a->crowdIndex_ < 0) return;
  dtCrowdAgent* ag = detour_->crowd->getEditableAgent(a->crowdIndex_);
  float maxSpeed = a->stopped_ ? 0.0f : a->speed;
  ag->params.maxSpeed = maxSpeed;
  ag->params.maxAcceleration = a->acceleration;
  if (a->stopped_) {
    // Halts at once: no easing out of the current speed.
    Put(ag->vel, Vector3::Zero());
    Put(ag->dvel, Vector3::Zero());
    Put(ag->nvel, Vector3::Zero());
    a->pinned_ = V(ag->npos);
  }
}

// Expects a position already snapped to the mesh; if no polygon lies within the small box around
// it, the agent stays where it was.
void NavigationServer::Warp(NavMeshAgent* a, Vector3 position) {
  if (!detour_->crowd || a->crowdIndex_ < 0) return;
  const dtQueryFilter* filter = detour_->crowd->getFilter(0);
  float pos[3], ext[3] = {0.1f, 0.2f, 0.1f}, onPoly[3];
  Put(pos, position);
  dtPolyRef ref = 0;
  {
    VOLLEY_LIBRARY_SCOPE(Navigation);
    if (dtStatusFailed(detour_->crowd->getNavMeshQuery()->findNearestPoly(pos, ext, filter, &ref, onPoly)) || !ref)
      return;
  }
  dtCrowdAgent* ag = detour_->crowd->getEditableAgent(a->crowdIndex_);
  // The corridor, the nearby walls and the optimization timer all describe the old place. The
  // corridor shrinks to the one polygon under the agent.
  ag->corridor.reset(ref, onPoly);
  ag->boundary.reset();
  ag->topologyOptTime = 0;
  dtVcopy(ag->npos, onPoly);
  Put(ag->vel, Vector3::Zero());
  Put(ag->dvel, Vector3::Zero());
  Put(ag->nvel, Vector3::Zero());
  a->pinned_ = V(onPoly);
  if (a->hasDestination_ && !a->arrived_) {
    // Without this, RequestTarget would see a valid, unchanged target and return early, leaving
    // the agent with a one-polygon corridor that does not lead to its destination.
    ag->targetState = DT_CROWDAGENT_TARGET_NONE;  // plan anew from here
    RequestTarget(a);
  }
}

Vector3 NavigationServer::AgentVelocity(const NavMeshAgent* a) const {
  if (!detour_->crowd || a->crowdIndex_ < 0 || a->stopped_) return Vector3::Zero();
  return V(detour_->crowd->getAgent(a->crowdIndex_)->vel);
}

// The path length is used only while a path is being followed. Outside the crowd, after arrival or
// while planning, it falls back to the straight distance, which can be shorter than the way to
// walk.
float NavigationServer::RemainingDistance(const NavMeshAgent* a) const {
  if (!a->hasDestination_) return 0;
  if (!detour_->crowd || a->crowdIndex_ < 0) return Vector3::Distance(a->node()->position(), a->destination_);
  const dtCrowdAgent* ag = detour_->crowd->getAgent(a->crowdIndex_);
  if (a->arrived_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID)
    return Vector3::Distance(V(ag->npos), a->destination_);
  return CornerDistance(ag, nullptr);
}

// The top speed for the next step: braking so that the agent comes to rest
// at its stopping distance rather than coasting past it.
float NavigationServer::DesiredSpeed(const NavMeshAgent* a) const {
  if (a->stopped_) return 0;
  if (!a->hasDestination_ || a->arrived_ || a->stoppingDistance <= 0) return a->speed;
  const dtCrowdAgent* ag = detour_->crowd->getAgent(a->crowdIndex_);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->ncorners == 0) return a->speed;
  bool reachesEnd = false;
  float toStop = CornerDistance(ag, &reachesEnd) - a->stoppingDistance;
  // While the end is out of sight the distance is only an estimate, so there is no braking yet.
  if (!reachesEnd) return a->speed;
  // From v * v = 2 * a * d, the speed that can still be shed over the distance left. With
  // acceleration 8 and 0.25 units to go it is 2, plus 0.05. The small addition keeps the agent
  // creeping when d nears 0, so that it gets inside the arrival tolerance.
  return std::min(a->speed, std::sqrt(2 * a->acceleration * std::max(0.0f, toStop)) + kArriveTolerance);
}

void NavigationServer::UpdateArrival(NavMeshAgent* a) {
  if (!a->hasDestination_) return;
  dtCrowdAgent* ag = detour_->crowd->getEditableAgent(a->crowdIndex_);
  if (a->arrived_) {
    // The gap between arriving and resuming prevents flicker. With a stopping distance of 2, an
    // agent arrives at 2.05 units of path left and sets off again only when more than 2.5 away in
    // a straight line.
    if (Vector3::Distance(V(ag->npos), a->destination_) > a->stoppingDistance + kResumeDistance) {
      a->arrived_ = false;
      detour_->crowd->requestMoveTarget(a->crowdIndex_, ag->targetRef, ag->targetPos);
    }
    return;
  }
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->ncorners == 0) return;
  bool reachesEnd = false;
  float left = CornerDistance(ag, &reachesEnd);
  if (reachesEnd && left - a->stoppingDistance <= kArriveTolerance) {
    a->arrived_ = true;
    // resetMoveTarget clears the target's polygon and position, so the polygon is read first and
    // both are put back afterwards; the resume branch above needs them.
    dtPolyRef last = ag->corridor.getLastPoly();
    detour_->crowd->resetMoveTarget(a->crowdIndex_);
    ag->targetRef = last;
    Put(ag->targetPos, a->destination_);
  }
}

void NavigationServer::Navigate(float dt) {
  dtCrowd* crowd = detour_->crowd;
  // A zero time step leaves crowd and nodes as they are.
  if (!crowd || dt <= 0) return;
  for (NavMeshAgent* a : agents_) {
    if (a->crowdIndex_ < 0 || !a->Alive()) continue;
    // A node moved by something else since the last write takes the agent along.
    if (a->node()->version() != a->writtenVersion_) {
      Vector3 p = a->node()->position();
      // The version is a cheap first test and the distance decides. For a standing agent a smaller
      // nudge leaves lastWritten_ alone, so several nudges add up until they pass the limit.
      if ((p - a->lastWritten_).SqrMagnitude() > NavMeshAgent::kResyncDistance * NavMeshAgent::kResyncDistance) {
        Vector3 on;
        if (mesh_->NearestPoint(p, on)) Warp(a, on);
        a->lastWritten_ = p;
      }
      a->writtenVersion_ = a->node()->version();
    }
    dtCrowdAgentParams& params = crowd->getEditableAgent(a->crowdIndex_)->params;
    // Set on each step because the braking limit depends on the distance left; this also picks up
    // changes to the public speed fields.
    params.maxSpeed = DesiredSpeed(a);
    params.maxAcceleration = a->acceleration;
  }
  {
    VOLLEY_LIBRARY_SCOPE(Navigation);
    crowd->update(dt, nullptr);
  }
  dtNavMeshQuery* q = mesh_->detour().query;
  const dtQueryFilter* filter = crowd->getFilter(0);
  for (NavMeshAgent* a : agents_) {
    if (a->crowdIndex_ < 0 || !a->Alive()) continue;
    dtCrowdAgent* ag = crowd->getEditableAgent(a->crowdIndex_);
    if (a->stopped_) {
      // Others may have pushed it; a stopped agent holds its place.
      float pin[3];
      Put(pin, a->pinned_);
      if (!dtVequal(pin, ag->npos)) {
        // The corridor is moved first and npos taken from it, so that the two agree and the
        // position stays on the mesh.
        ag->corridor.movePosition(pin, q, filter);
        dtVcopy(ag->npos, ag->corridor.getPos());
      }
      Put(ag->vel, Vector3::Zero());
      Put(ag->nvel, Vector3::Zero());
      continue;
    }
    UpdateArrival(a);
    Vector3 at = V(ag->npos);
    Node* node = a->node();
    // Compares squared lengths: changes under a millionth of a unit do not touch the node.
    bool moved = (at - a->lastWritten_).SqrMagnitude() > 1e-12f;
    // Turns about the vertical only, at its angular speed.
    bool turned = false;
    float vx = ag->vel[0], vz = ag->vel[2];
    // Below 0.01 units per second the direction of motion is mostly noise, so the heading is kept.
    if (vx * vx + vz * vz > 1e-4f && a->angularSpeed > 0) {
      // Turned by something else (placed so, a script, TurnToward): turn on from there.
      if (node->rotation() != Yaw(a->yaw_)) {
        Vector3 f = node->forward();
        a->yaw_ = std::atan2(f.x, f.z) * kRadToDeg;
      }
      float target = std::atan2(vx, vz) * kRadToDeg;
      if (std::fabs(DeltaAngle(a->yaw_, target)) > 1e-3f) {
        // At 360 degrees per second and a step of 1/60 second, the heading changes by at most 6
        // degrees.
        a->yaw_ = MoveTowardsAngle(a->yaw_, target, a->angularSpeed * dt);
        turned = true;
      }
    }
    if (moved && turned)
      node->SetPositionAndRotation(at, Yaw(a->yaw_));
    else if (moved)
      node->SetPosition(at);
    else if (turned)
      node->SetRotation(Yaw(a->yaw_));
    // Read after the write, so that the next call does not mistake the agent's own move for an
    // outside one.
    if (moved || turned) a->writtenVersion_ = node->version();
    a->lastWritten_ = at;
    a->pinned_ = at;
  }
}

// Registered agents that have no place in the crowd are not counted.
int NavigationServer::crowdAgentCount() const {
  int n = 0;
  for (NavMeshAgent* a : agents_)
    if (a->crowdIndex_ >= 0) n++;
  return n;
}

}  // namespace volley
