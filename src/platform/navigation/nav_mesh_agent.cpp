/*
 * Holds an agent's settings and path state on the component side and passes each change on to the
 * navigation server. The server does the snapping, planning and moving, and as a friend it writes
 * back fields such as crowdIndex_, destination_ and arrived_. Enabling registers the agent;
 * disabling or destroying unregisters it. A destination set without a mesh is only recorded here,
 * and the server requests it when the agent joins a crowd. The last written position and node
 * version are shared so that the server can tell its own writes from those of others.
 */
#include "platform/navigation/nav_mesh_agent.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/node.h"
#include "platform/navigation/navigation_server.h"

namespace volley {

// Members left out of this list take their in-class defaults, so a copy has crowdIndex_ -1 and a
// null server_. A new setting must be added here by hand or copies will lose it.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& o)
    : Component(o),
      speed(o.speed),
      acceleration(o.acceleration),
      angularSpeed(o.angularSpeed),
      stoppingDistance(o.stoppingDistance),
      radius(o.radius),
      height(o.height),
      stopped_(o.stopped_) {}

void NavMeshAgent::Create() { server_ = NavigationServer::Get(); }

void NavMeshAgent::OnEnabled() {
  // Looked up again because no server may have been running at Create, and because a server clears
  // this pointer when it is destroyed.
  if (!server_) server_ = NavigationServer::Get();
  if (server_) server_->AgentEnabled(this);
}

void NavMeshAgent::OnDisabled() {
  if (server_) server_->AgentDisabled(this);
  hasDestination_ = false;
  arrived_ = false;
}

// Harmless after OnDisabled: an agent that is no longer registered is not removed twice. It keeps
// the server from holding a pointer to a destroyed agent.
void NavMeshAgent::OnDestroyed() {
  if (server_) server_->AgentDisabled(this);
}

void NavMeshAgent::SetStopped(bool stopped) {
  if (stopped_ == stopped) return;
  stopped_ = stopped;
  if (server_) server_->ParametersChanged(this);
}

bool NavMeshAgent::SetDestination(Vector3 target) {
  if (!isActiveAndEnabled() || !std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
    return false;
  // Game code chases a standing target by asking for it every frame; the
  // same point again keeps the place on the mesh it was snapped to.
  bool same = hasDestination_ && destinationSnapped_ && target == requested_;
  // Asked for again once there, it stays arrived rather than setting off anew.
  if (same && arrived_) return true;
  requested_ = target;
  if (!same) {
    destination_ = target;
    destinationSnapped_ = false;
  }
  hasDestination_ = true;
  arrived_ = false;
  // The request stays recorded in requested_ and hasDestination_, so joining a crowd later picks
  // it up.
  if (!server_ || !server_->hasMesh()) return false;
  server_->DestinationChanged(this);
  // RequestTarget sets this flag during the call above; it stays false when the agent is not in
  // the crowd or no polygon was found near the target.
  return destinationSnapped_;
}

void NavMeshAgent::ResetPath() {
  hasDestination_ = false;
  arrived_ = false;
  if (server_) server_->DestinationChanged(this);
}

Vector3 NavMeshAgent::velocity() const { return server_ ? server_->AgentVelocity(this) : Vector3::Zero(); }

float NavMeshAgent::remainingDistance() const { return server_ ? server_->RemainingDistance(this) : 0.0f; }

bool NavMeshAgent::Warp(Vector3 position) {
  if (!server_ || !server_->hasMesh()) return false;
  Vector3 onMesh;
  if (!server_->NearestPoint(position, onMesh)) return false;
  node()->SetPosition(onMesh);
  // Recorded so that the next navigation step does not take this move for one made by something
  // else and warp a second time.
  lastWritten_ = node()->position();
  writtenVersion_ = node()->version();
  pinned_ = lastWritten_;
  if (isOnNavMesh()) server_->Warp(this, onMesh);
  return true;
}

void NavMeshAgent::Validate(FieldErrors& errors) const {
  auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0; };
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!nonNegative(speed)) errors.Fail("speed", "a speed of 0 or more");
  if (!nonNegative(acceleration)) errors.Fail("acceleration", "an acceleration of 0 or more");
  if (!nonNegative(angularSpeed)) errors.Fail("angularSpeed", "degrees per second, 0 or more");
  if (!nonNegative(stoppingDistance)) errors.Fail("stoppingDistance", "a distance of 0 or more");
  if (!positive(radius)) errors.Fail("radius", "a radius above 0");
  if (!positive(height)) errors.Fail("height", "a height above 0");
}

VOLLEY_REGISTER(NavMeshAgent) {
  t.Field("speed", &NavMeshAgent::speed);
  t.Field("acceleration", &NavMeshAgent::acceleration);
  t.Field("angularSpeed", &NavMeshAgent::angularSpeed);
  t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
  t.Field("radius", &NavMeshAgent::radius);
  t.Field("height", &NavMeshAgent::height);
}

void NavMeshAgent::TurnToward(Vector3 point, float seconds) {
  Node* n = node();
  Vector3 to = point - n->position(), f = n->forward();
  if (to.x * to.x + to.z * to.z < 1e-8f) return;
  // Yaw is measured from +z toward +x: a point straight along +x gives 90 degrees.
  float yaw = std::atan2(f.x, f.z) * kRad2Deg, target = std::atan2(to.x, to.z) * kRad2Deg;
  if (std::fabs(DeltaAngle(yaw, target)) < 1e-3f) return;
  float turned = MoveTowardsAngle(yaw, target, angularSpeed * seconds) - yaw;
  // Only the difference is applied, in front of the present rotation, so any tilt of the node is
  // kept. At 360 degrees per second and 0.02 seconds the turn is at most 7.2 degrees.
  n->SetRotation(Quaternion::AngleAxis(turned, Vector3::Up()) * n->rotation());
}

}  // namespace volley
