// The simulation behind the physics components: one Bullet world, stepped
// at the fixed step the frame loop passes. Each step: static and kinematic
// shapes take their nodes' poses (unchanged nodes skipped), the world
// steps, simulated bodies write their poses back (parents first), then
// trigger entries are sent. Single-threaded; the same scene and inputs
// give the same poses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace volley {

class Collider;
class RigidBody;
class CharacterJoint;
struct BodyState;

class PhysicsServer : public Server {
 public:
  // Bullet steps per fixed step: jointed chains pressed on the ground
  // (ragdolls) hold their limits and stay out of the ground far better.
  static constexpr int kSubsteps = 2;
  static constexpr int kSolverIterations = 20;
  // A simulated body slower than these (m/s, rad/s) for kTimeToSleep
  // seconds, with all it touches, sleeps until something wakes it.
  static constexpr float kSleepLinear = 0.8f;
  static constexpr float kSleepAngular = 1.0f;
  static constexpr float kTimeToSleep = 0.5f;

  PhysicsServer();
  ~PhysicsServer() override;
  // The running engine's physics, or null.
  static PhysicsServer* Get();

  void PhysicsStep(float dt) override;
  // Applies pending joins, leaves and shape changes (queries call it).
  void Flush();

  Vector3 gravity() const { return gravity_; }
  void SetGravity(Vector3 g);

  // Joining and leaving, called by the components.
  void AddBody(RigidBody* b);
  void RemoveBody(RigidBody* b);
  void BodyChanged(RigidBody* b);  // kinematic flag, mass, gravity, drag
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void ColliderChanged(Collider* c);  // trigger flag or geometry
  void AddJoint(CharacterJoint* j);
  void RemoveJoint(CharacterJoint* j);
  void JointChanged(CharacterJoint* j);

  // Bullet steps per fixed step and solver passes, the game's own by
  // default; benchmarks compare the stress frame at other settings.
  void SetStepSettings(int substeps, int solverIterations);
  int substeps() const { return substeps_; }

  // The Bullet world underneath (a btDiscreteDynamicsWorld*), for
  // benchmarks that drive Bullet itself on the same bodies. Opaque here, so
  // that this header needs no Bullet one; the module's own sources reach it
  // typed (internal/bullet_parts.h).
  void* nativeWorld() const;
  const std::vector<Collider*>& colliders() const { return colliders_; }
  const std::vector<RigidBody*>& bodies() const { return bodies_; }
  const std::vector<CharacterJoint*>& joints() const { return joints_; }
  // Pairs currently overlapping with a trigger involved, by join order.
  size_t triggerPairCount() const { return pairs_.size(); }
  // Joints in the Bullet world: those with a simulated end.
  int jointsInWorld() const;
  // Trigger colliders riding on kinematic bodies, kept in a tree of their own.
  int kinematicTriggerCount() const;
  // Writes a parked body's pose and last step's velocity into its Bullet body.
  void SettleParked(BodyState& s);

 private:
  void FlushStructure();
  void Reattach(Collider* c);
  void Rebuild(RigidBody* b);
  void BuildBody(RigidBody* b);
  void DropBodyFromWorld(RigidBody* b);
  void AttachCollider(Collider* c);
  void DetachCollider(Collider* c);
  void BuildJoint(CharacterJoint* j);
  void DropJoint(CharacterJoint* j);
  void RefreshBodyShape(RigidBody* b);
  void RegroupRiders(RigidBody* b);
  void Unpark(RigidBody* b);
  void ListParked(RigidBody* b);
  void UnlistParked(BodyState& s);
  void SyncIn();
  void WriteBack();
  void ReportTriggers();
  void ForgetPairs(Collider* c);

  // The Bullet world and the parts it steps with, in one block: a step
  // reaches them through one pointer, as it did when each was its own.
  struct Bullet;
  std::unique_ptr<Bullet> bullet_;
  Vector3 gravity_{0, -9.81f, 0};

  // Join order; removals keep the order of the rest.
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  std::vector<CharacterJoint*> joints_;
  std::vector<RigidBody*> writeOrder_;  // simulated bodies, parents first
  // Kinematic bodies whose nodes moved since the last step.
  struct Move;
  std::vector<Move> moving_;
  // Parked bodies (every animated bone), walked every step in this array
  // rather than through the components, their states and Bullet's bodies.
  struct Parked;
  std::vector<Parked> parked_;
  // Bodies in the world, join order; rebuilt when one parks or leaves.
  std::vector<RigidBody*> unparked_;
  bool unparkedDirty_ = true;
  // Colliders in join order with what the step looks at first, so one
  // that did not move costs a look at its node alone.
  struct ColliderWalk;
  std::vector<ColliderWalk> colliderWalk_;
  bool colliderWalkDirty_ = true;
  uint64_t steps_ = 0;  // steps begun
  bool structureDirty_ = false;
  bool jointsDirty_ = false;  // joints of rebuilt bodies wait for new frames
  // Colliders and bodies to look at before the next step (partsDirty_).
  bool partsDirty_ = false;
  unsigned long long parentChangesSeen_ = 0;  // Node::parentChanges() at the last flush
  std::vector<Collider*> pendingColliders_;
  std::vector<RigidBody*> pendingBodies_;
  bool writeOrderDirty_ = true;
  bool anySleeping_ = true;   // a simulated body slept after the last step
  float stepLength_ = 0.02f;  // of the step being taken
  int substeps_ = kSubsteps;
  uint64_t nextSeq_ = 1;
  // Overlapping trigger pairs by the colliders' join numbers, sorted.
  struct TriggerPair {
    uint64_t a, b;
    Collider *ca, *cb;
  };
  std::vector<TriggerPair> pairs_, pairsNow_, pairsEntered_;
};

}  // namespace volley
