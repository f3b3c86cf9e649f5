// What the physics components keep in Bullet. Private to this module.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.h"

namespace volley {

class Collider;
class RigidBody;
class CharacterJoint;
class PhysicsServer;
class SceneObject;

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vector3 p, Quaternion q) { return btTransform(ToBt(q), ToBt(p)); }

// Collision groups. A kinematic or static pair is only looked at when a
// trigger takes part; two shapes without a rigid body never pair, nor do
// two triggers on kinematic bodies (see physics.h).
enum Group : int {
  kGroupDynamic = 1,         // simulated body
  kGroupKinematic = 2,       // kinematic body
  kGroupStatic = 4,          // solid collider without a body
  kGroupTriggerBody = 8,     // trigger on a simulated body (or a mesh riding on any body)
  kGroupTriggerStatic = 16,  // trigger without a body
  kGroupQuery = 32,
  kGroupTriggerKinematic = 64,  // trigger on a kinematic body
};
int MaskFor(int group);
// Decides which broadphase pairs are looked at (groups and masks, and the
// rule on one instance's colliders). Reads the colliders through the
// objects' user pointers.
btOverlapFilterCallback* PairFilter();
// The group of a collider with an object of its own, riding on `body` (or null).
int OwnGroupFor(const Collider& c, const RigidBody* body);

// Tells collision objects apart through their user index.
enum ObjectKind : int { kKindCollider = 1, kKindBody = 2 };
// The collider behind a collision object (and compound child index).
Collider* ColliderOf(const btCollisionObject* o, int childIndex);
// The running server's world, typed (PhysicsServer::nativeWorld()).
btDiscreteDynamicsWorld& BulletWorldOf(const PhysicsServer& server);

// Our collision objects (a collider's own, or a body's) remember the root
// of the hierarchy they were made in: the pair rule on one instance's
// colliders reads it for every pair it weighs, and reaching it through the
// component and its object was most of that rule's cost in a large crowd.
// They also keep whether a trigger entry would reach a listener, asked for
// every trigger pair every step, until some object's components change.
struct Hearing {
  unsigned long long asOf = ~0ull;  // SceneObject::hearingChanges() when found
  bool hears = false;
};
struct OwnedObject : btCollisionObject {
  const SceneObject* instanceRoot = nullptr;
  Hearing hearing;
};
struct OwnedBody : btRigidBody {
  using btRigidBody::btRigidBody;
  const SceneObject* instanceRoot = nullptr;
  Hearing hearing;
};
inline const SceneObject* InstanceRootOf(const btCollisionObject* o) {
  return o->getUserIndex() == kKindBody ? static_cast<const OwnedBody*>(o)->instanceRoot
                                        : static_cast<const OwnedObject*>(o)->instanceRoot;
}

struct BodyState {
  uint64_t seq = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  // Solid colliders in the compound, by child index.
  std::vector<Collider*> children;
  // Colliders with objects of their own riding on it (triggers).
  std::vector<Collider*> riders;
  Vector3 com;  // centre of mass in the node's (unscaled) frame
  bool inWorld = false;
  bool parked = false;  // kinematic, touches nothing, no working joint: kept out of the world
  // While parked, its poses live in the server's parked list at this index
  // and reach the Bullet body only when asked for (SettleParkedVelocity).
  int parkedIndex = -1;
  bool kinematicInWorld = false;
  bool shapeDirty = true;
  int depth = 0;
  unsigned long long lastVersion = ~0ull;
  Vector3 lastLocalPosition;
  Quaternion lastLocalRotation;
  std::vector<CharacterJoint*> joints;  // built joints that use this body
  // Shapes of colliders that left; the compound holds them until rebuilt.
  std::vector<std::unique_ptr<btCollisionShape>> retired;
};

// Gives a parked body its pose and the velocity of its last step.
void SettleParkedVelocity(BodyState& s);

struct ColliderState {
  uint64_t seq = 0;
  RigidBody* body = nullptr;  // set when a child of the body's compound
  bool own = false;           // has its own collision object
  bool dirty = true;          // trigger flag or geometry changed
  bool attached = false;      // in the world one way or the other
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;
  int group = 0;
  Vector3 scale{1, 1, 1};
  unsigned long long lastVersion = ~0ull;
  btTransform childTransform;  // in the body's frame when a child
};

struct JointState {
  std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
  RigidBody* bodyA = nullptr;
  RigidBody* bodyB = nullptr;
  bool restCaptured = false;
  Quaternion rest;  // connected node's rotation inverse times the joint node's, at capture
  bool framesDirty = true;
  bool limitsDirty = true;
};

// The shape's pose in the world: the node's pose and the collider's offset.
struct ShapePose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
};
ShapePose WorldShapePose(const Collider& c);

}  // namespace volley
