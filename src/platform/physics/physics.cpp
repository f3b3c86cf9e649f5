/*
 * Answers ray and sphere queries against the running server's Bullet world and passes gravity
 * through to that server. Each query first flushes the server, so collider changes still pending
 * are seen, then lets a callback gather colliders while Bullet walks the world. The results are
 * sorted afterwards, with the colliders' sequence numbers settling the order. Without a server,
 * queries find nothing and gravity falls back to a default.
 */
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/library_time.h"
#include "platform/core/log.h"
#include "platform/physics/internal/bullet_parts.h"
#include "platform/physics/physics_server.h"

namespace volley {

namespace {

struct AllHits : btCollisionWorld::RayResultCallback {
  PhysicsServer* server;
  bool hitTriggers;
  // One entry per collider: a mesh can report several triangles along one ray, and only the
  // nearest is kept.
  std::map<Collider*, std::pair<float, Vector3>> best;  // fraction, normal
  AllHits(PhysicsServer* s, bool triggers) : server(s), hitTriggers(triggers) {
    m_collisionFilterGroup = kGroupQuery;
    m_collisionFilterMask = -1;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ColliderOf(r.m_collisionObject, child);
    // Returning 1 leaves the ray at full length, so a skipped collider hides nothing behind it.
    if (!c || c->object()->layer == kIgnoreRaycastLayer || (!hitTriggers && c->isTrigger())) return 1;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    auto it = best.find(c);
    if (it == best.end() || r.m_hitFraction < it->second.first) best[c] = {r.m_hitFraction, FromBt(n)};
    m_collisionObject = r.m_collisionObject;
    return 1;  // keep going: every hit counts
  }
};

struct Touching : btCollisionWorld::ContactResultCallback {
  PhysicsServer* server;
  const btCollisionObject* probe;
  std::vector<Collider*> found;
  Touching(PhysicsServer* s, const btCollisionObject* p) : server(s), probe(p) {
    m_collisionFilterGroup = kGroupQuery;
    m_collisionFilterMask = -1;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points for shapes that are close but still apart; a positive distance is
    // such a gap.
    if (cp.getDistance() > 0) return 0;
    // The probe may come as either side of the pair, so the other side's wrapper and child index
    // must be picked together.
    bool first = w0->getCollisionObject() == probe;
    const btCollisionObjectWrapper* other = first ? w1 : w0;
    Collider* c = ColliderOf(other->getCollisionObject(), first ? index1 : index0);
    if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

}  // namespace

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, bool hitTriggers) {
  std::vector<RaycastHit> out;
  PhysicsServer* server = PhysicsServer::Get();
  Vector3 dir = direction.Normalized();
  // Written as a negation so that a NaN distance is turned away too.
  if (!server || dir.SqrMagnitude() == 0 || !(maxDistance > 0)) return out;
  server->Flush();
  // Long rays lose precision in Bullet's fractions: stop where the world ends.
  btVector3 lo, hi;
  BulletWorldOf(*server).getBroadphase()->getBroadphaseAabb(lo, hi);
  float reach = 0;
  // The bits of i pick the corner: 5 (binary 101) takes high x, low y and high z. The farthest
  // corner bounds how far any box can be.
  for (int i = 0; i < 8; i++) {
    Vector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
    reach = std::max(reach, Vector3::Distance(origin, corner));
  }
  // With the farthest corner 50 away and an infinite maxDistance, the ray is 51 long, and a hit at
  // fraction 0.5 lies at 25.5. The extra 1 keeps the end of the ray clear of the last box.
  float length = std::min(maxDistance, reach + 1);
  if (!std::isfinite(length) || length <= 0) return out;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  AllHits cb(server, hitTriggers);
  {
    VOLLEY_LIBRARY_SCOPE(Physics);
    BulletWorldOf(*server).rayTest(from, to, cb);
  }
  for (auto& [c, hit] : cb.best) {
    RaycastHit h;
    h.collider = c;
    h.node = c->node();
    h.distance = hit.first * length;
    h.point = origin + dir * h.distance;
    h.normal = hit.second.Normalized();
    if (h.distance <= maxDistance) out.push_back(h);
  }
  std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
    // The map runs in pointer order, which can differ between runs; equal distances therefore fall
    // back to the sequence number.
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->state()->seq < b.collider->state()->seq;
  });
  return out;
}

// Gathers and sorts every hit to take the first; `hit` is left untouched on a miss.
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, bool hitTriggers) {
  auto all = RaycastAll(origin, direction, maxDistance, hitTriggers);
  if (all.empty()) return false;
  hit = all.front();
  return true;
}

// Triggers and colliders on the ignore-raycast layer are found as well, since Touching filters
// neither.
std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius) {
  PhysicsServer* server = PhysicsServer::Get();
  if (!server) return {};
  if (!(radius >= 0)) {
    Log::Error("Physics::OverlapSphere: expected a radius of at least 0, got " + std::to_string(radius));
    return {};
  }
  server->Flush();
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  Touching cb(server, &probe);
  {
    VOLLEY_LIBRARY_SCOPE(Physics);
    BulletWorldOf(*server).contactTest(&probe, cb);
  }
  std::sort(cb.found.begin(), cb.found.end(),
            [](Collider* a, Collider* b) { return a->state()->seq < b->state()->seq; });
  return cb.found;
}

Vector3 Physics::gravity() {
  PhysicsServer* s = PhysicsServer::Get();
  return s ? s->gravity() : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(Vector3 g) {
  if (auto* s = PhysicsServer::Get()) s->SetGravity(g);
}

}  // namespace volley
