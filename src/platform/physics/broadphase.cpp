/*
 * Sorts collision boxes into three kinds and finds the pairs that may touch: ordinary boxes go to
 * Bullet's own btDbvtBroadphase, kinematic triggers to a separate tree, and boxes that can collide
 * with nothing go into neither. KindOf reads the kind back from the proxy's id, and the calls that
 * update, read or destroy a proxy branch on it. Both sides feed one pair cache: a trigger that is
 * created or moved is tested against the world's trees, and a world box against the trigger tree.
 * Triggers are not tested against each other, so two of them form no pair.
 */
#include "platform/physics/broadphase.h"

namespace {
// The world's trees number their boxes from 1 upward; ours sit far above,
// since the pair cache orders and hashes pairs by these numbers.
constexpr int kInertId = -1;
constexpr int kFirstTriggerId = 1 << 30;
// Bones swing a few centimetres a step: slack around each box, stretched
// along its last move, lets it go a few steps before its leaf is rebuilt
// and its pairs looked for again.
constexpr btScalar kMargin = 0.1f;
constexpr btScalar kAhead = 1;

struct Pairer : btDbvt::ICollide {
  btBroadphaseProxy* self;
  btDbvtBroadphase* trees;
  void Process(const btDbvtNode* leaf) override {
    auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
    // The cache applies the collision filter and gives null for a refused pair, so only accepted
    // pairs are counted. Bullet uses m_newpairs to decide how many pairs its next cleanup looks
    // at.
    if (trees->m_paircache->addOverlappingPair(self, other)) trees->m_newpairs++;
  }
};

struct TreePairer : btBroadphaseAabbCallback {
  btBroadphaseProxy* self;
  btDbvtBroadphase* trees;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* other = const_cast<btBroadphaseProxy*>(proxy);
    if (other != self && trees->m_paircache->addOverlappingPair(self, other)) trees->m_newpairs++;
    return true;
  }
};

struct AabbTester : btDbvt::ICollide {
  btBroadphaseAabbCallback* callback;
  void Process(const btDbvtNode* leaf) override { callback->process(static_cast<btBroadphaseProxy*>(leaf->data)); }
};

struct RayTester : btDbvt::ICollide {
  btBroadphaseRayCallback* callback;
  void Process(const btDbvtNode* leaf) override { callback->process(static_cast<btBroadphaseProxy*>(leaf->data)); }
};
}  // namespace

Broadphase::Broadphase(int kinematicTriggerGroup)
    : triggerGroup_(kinematicTriggerGroup),
      trees_(std::make_unique<btDbvtBroadphase>()),
      nextTriggerId_(kFirstTriggerId) {}

Broadphase::~Broadphase() = default;

Broadphase::Kind Broadphase::KindOf(const btBroadphaseProxy* p) {
  // World proxies have ids from 1 up, so whatever is neither -1 nor at least 1 << 30 belongs to
  // the world's trees.
  if (p->m_uniqueId == kInertId) return kInert;
  return p->m_uniqueId >= kFirstTriggerId ? kTrigger : kTree;
}

void Broadphase::PairWithTrees(btBroadphaseProxy* p, const btDbvtVolume& box) {
  TreePairer pairer;
  pairer.self = p;
  pairer.trees = trees_.get();
  trees_->aabbTest(box.Mins(), box.Maxs(), pairer);
  // Makes the next calculateOverlappingPairs look for pairs whose leaf boxes have parted. The
  // trigger tree is unknown to Bullet's broadphase, so a trigger's move would not set this by
  // itself.
  trees_->m_needcleanup = true;
}

void Broadphase::PairWithTriggers(btBroadphaseProxy* p, const btDbvtVolume& box) {
  // Only boxes that may meet a kinematic trigger need to look.
  if (!triggers_.m_root || !(p->m_collisionFilterMask & triggerGroup_)) return;
  Pairer pairer;
  pairer.self = p;
  pairer.trees = trees_.get();
  triggers_.collideTV(triggers_.m_root, box, pairer);
  trees_->m_needcleanup = true;
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher) {
  // With an empty group or mask the filter can accept no pair, so the box is kept out of both
  // trees. Ray and box queries don't report it either.
  if (collisionFilterGroup == 0 || collisionFilterMask == 0) {
    auto* p = new btBroadphaseProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    p->m_uniqueId = kInertId;
    inert_++;
    return p;
  }
  btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  // An exact match, not a bit test: a group that holds the trigger bit along with others goes to
  // the world's trees.
  if (collisionFilterGroup == triggerGroup_) {
    // A btDbvtProxy, so the world's trees can clean up its pairs like any other.
    auto* p = new btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    p->m_uniqueId = nextTriggerId_++;
    p->stage = 0;
    p->leaf = triggers_.insert(box, p);
    triggerCount_++;
    PairWithTrees(p, box);
    return p;
  }
  btBroadphaseProxy* p =
      trees_->createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
  PairWithTriggers(p, box);
  return p;
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  switch (KindOf(proxy)) {
    case kInert:
      delete proxy;
      inert_--;
      return;
    case kTrigger: {
      auto* p = static_cast<btDbvtProxy*>(proxy);
      triggers_.remove(p->leaf);
      // The cache holds pointers to the proxy, so its pairs must go before the proxy is deleted.
      trees_->m_paircache->removeOverlappingPairsContainingProxy(p, dispatcher);
      delete p;
      triggerCount_--;
      return;
    }
    case kTree:
      trees_->destroyProxy(proxy, dispatcher);
      return;
  }
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher) {
  switch (KindOf(proxy)) {
    case kInert:
      proxy->m_aabbMin = aabbMin;
      proxy->m_aabbMax = aabbMax;
      return;
    case kTrigger: {
      auto* p = static_cast<btDbvtProxy*>(proxy);
      btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
      // The move of the min corner, taken before the old corner is overwritten below.
      btVector3 ahead = (aabbMin - p->m_aabbMin) * kAhead;
      p->m_aabbMin = aabbMin;
      p->m_aabbMax = aabbMax;
      bool moved;
      // A short move gets slack. If x goes from [0, 1] to [0.3, 1.3], the new leaf spans [0.2,
      // 1.7], and a further step to [0.6, 1.6] still fits, so update returns false and no pairs
      // are looked for. A jump clear of the old leaf is reinserted with its exact box, since
      // stretching along it would cover the whole distance jumped.
      if (Intersect(p->leaf->volume, box)) {
        moved = triggers_.update(p->leaf, box, ahead, kMargin);
      } else {
        triggers_.update(p->leaf, box);
        moved = true;
      }
      if (moved) PairWithTrees(p, p->leaf->volume);
      return;
    }
    case kTree: {
      auto* p = static_cast<btDbvtProxy*>(proxy);
      // A copy, because setAabb rewrites the leaf's volume in place. Comparing the two shows
      // whether Bullet rebuilt the leaf; while it stays the same, the pairs found with it still
      // hold.
      btDbvtVolume before = p->leaf->volume;
      trees_->setAabb(proxy, aabbMin, aabbMax, dispatcher);
      const btDbvtVolume& after = p->leaf->volume;
      if (!(before.Mins() == after.Mins()) || !(before.Maxs() == after.Maxs())) PairWithTriggers(p, after);
      return;
    }
  }
}

void Broadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  if (KindOf(proxy) == kTree) {
    trees_->getAabb(proxy, aabbMin, aabbMax);
    return;
  }
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
  trees_->rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
  if (!triggers_.m_root) return;
  RayTester tester;
  tester.callback = &rayCallback;
  // The ray's inverse direction, signs and length come from the callback, so the caller must have
  // filled them in before the test.
  triggers_.rayTestInternal(triggers_.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                            rayCallback.m_lambda_max, aabbMin, aabbMax, rayStack_, tester);
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  trees_->aabbTest(aabbMin, aabbMax, callback);
  if (!triggers_.m_root) return;
  AabbTester tester;
  tester.callback = &callback;
  triggers_.collideTV(triggers_.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), tester);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // Trigger pairs are already in the cache by now, added as boxes were created or moved. This call
  // does the cleanup they asked for through m_needcleanup.
  trees_->calculateOverlappingPairs(dispatcher);
  // Keep the trigger tree balanced as its boxes move, as the world's are.
  triggers_.optimizeIncremental(1);
}

btOverlappingPairCache* Broadphase::getOverlappingPairCache() { return trees_->getOverlappingPairCache(); }

const btOverlappingPairCache* Broadphase::getOverlappingPairCache() const { return trees_->getOverlappingPairCache(); }

void Broadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  trees_->getBroadphaseAabb(aabbMin, aabbMax);
  if (!triggers_.m_root) return;
  // The root's volume encloses every leaf, slack included, so the result can be a little larger
  // than the triggers' own boxes.
  aabbMin.setMin(triggers_.m_root->volume.Mins());
  aabbMax.setMax(triggers_.m_root->volume.Maxs());
}

void Broadphase::resetPool(btDispatcher* dispatcher) { trees_->resetPool(dispatcher); }

void Broadphase::printStats() { trees_->printStats(); }
