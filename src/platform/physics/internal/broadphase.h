// The world's broadphase: Bullet's bounding-volume trees, with two kinds of
// box kept apart. Private to this module.
//  - Inert boxes: group or mask 0 (a body without solid colliders, such as
//    an animated bone whose volume is a trigger of its own). They move with
//    the world but pair with nothing and no query finds them, so they are
//    in no tree.
//  - Triggers on kinematic bodies (a unit's bone volumes, its sword, an
//    arrow): they never pair with each other, yet a unit's dozen of them
//    overlap all the time. In a tree of their own, a moving one searches
//    only the world's other boxes, and the others search them. That tree
//    holds one box per instance (a unit, an arrow) around its triggers'
//    boxes: a search meets a unit once, and weighs the pair rule once for
//    all its triggers (they share group, mask and instance, all the rule
//    reads), and a unit's boxes moving within it change no tree.
// Pairs go to the one pair cache, which the world's trees clean up.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <memory>
#include <unordered_map>

namespace volley {

class Broadphase : public btBroadphaseInterface {
 public:
  // Boxes of this collision group go to the kinematic-trigger tree.
  explicit Broadphase(int kinematicTriggerGroup);
  ~Broadphase() override;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin, const btVector3& aabbMax) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override;
  const btOverlappingPairCache* getOverlappingPairCache() const override;
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void resetPool(btDispatcher* dispatcher) override;
  void printStats() override;

  // How many boxes each part holds (for tests and benchmarks).
  int inertCount() const { return inert_; }
  int kinematicTriggerCount() const { return triggerCount_; }

 private:
  enum Kind { kTree, kInert, kTrigger };
  struct Group;
  struct Trigger;
  struct Visitors;
  static Kind KindOf(const btBroadphaseProxy* p);
  // Pairs `p` with every box of the world's trees inside `box`.
  void PairWithTrees(btBroadphaseProxy* p, const btDbvtVolume& box);
  // Pairs `p` with every kinematic trigger inside `box`.
  void PairWithTriggers(btBroadphaseProxy* p, const btDbvtVolume& box);

  // Grows the group's box to hold `box` (a member's slack box).
  void Cover(Group& g, const btDbvtVolume& box);

  int triggerGroup_;
  std::unique_ptr<btDbvtBroadphase> trees_;
  btDbvt triggers_;  // leaves are groups
  // Groups by instance root and mask.
  std::unordered_map<const void*, std::unordered_map<int, Group*>> groups_;
  // Kept between ray queries, so they allocate nothing once warm.
  btAlignedObjectArray<const btDbvtNode*> rayStack_;
  int inert_ = 0;
  int triggerCount_ = 0;
  int nextTriggerId_;
};

}  // namespace volley
