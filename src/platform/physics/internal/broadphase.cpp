#include "platform/physics/internal/broadphase.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <algorithm>
#include <vector>

#include "platform/physics/internal/bullet_parts.h"

namespace volley {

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

struct TreePairer : btBroadphaseAabbCallback {
  btBroadphaseProxy* self;
  btDbvtBroadphase* trees;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* other = const_cast<btBroadphaseProxy*>(proxy);
    if (other != self && trees->m_paircache->addOverlappingPair(self, other)) trees->m_newpairs++;
    return true;
  }
};

// The instance a trigger's collision object was made in; triggers of one
// instance share a box of the tree.
const void* InstanceOf(const void* userPtr) {
  auto* o = static_cast<const btCollisionObject*>(userPtr);
  if (!o || (o->getUserIndex() != kKindCollider && o->getUserIndex() != kKindBody)) return nullptr;
  return InstanceRootOf(o);
}
}  // namespace

// A kinematic trigger: its own box with slack, which the pair cache's
// clean-up reads through `leaf` like any tree leaf's, and its group.
struct Broadphase::Trigger : btDbvtProxy {
  using btDbvtProxy::btDbvtProxy;
  btDbvtNode box{};
  Group* group = nullptr;
};

// The triggers of one instance (and mask), under one leaf of the tree.
struct Broadphase::Group {
  btDbvtNode* leaf = nullptr;
  std::vector<Trigger*> members;
  const void* instance = nullptr;
  int mask = 0;
};

// The tree's leaves hold groups; these unpack them.
struct Broadphase::Visitors {
  struct Pair : btDbvt::ICollide {
    btBroadphaseProxy* self;
    btDbvtBroadphase* trees;
    btDbvtVolume box;
    void Process(const btDbvtNode* leaf) override {
      const Group& g = *static_cast<Group*>(leaf->data);
      auto* cache = static_cast<btHashedOverlappingPairCache*>(trees->m_paircache);
      // The members share all the pair rule reads: asked once for all.
      if (!cache->needsBroadphaseCollision(self, g.members.front())) return;
      for (Trigger* m : g.members)
        if (Intersect(m->box.volume, box) && cache->addOverlappingPair(self, m)) trees->m_newpairs++;
    }
  };
  struct Aabb : btDbvt::ICollide {
    btBroadphaseAabbCallback* callback;
    btDbvtVolume box;
    void Process(const btDbvtNode* leaf) override {
      for (Trigger* m : static_cast<Group*>(leaf->data)->members)
        if (Intersect(m->box.volume, box)) callback->process(m);
    }
  };
  struct Ray : btDbvt::ICollide {
    btBroadphaseRayCallback* callback;
    btVector3 from, aabbMin, aabbMax;
    void Process(const btDbvtNode* leaf) override {
      for (Trigger* m : static_cast<Group*>(leaf->data)->members) {
        btVector3 bounds[2] = {m->box.volume.Mins() - aabbMax, m->box.volume.Maxs() - aabbMin};
        btScalar tmin = 1;
        if (btRayAabb2(from, callback->m_rayDirectionInverse, callback->m_signs, bounds, tmin, 0,
                       callback->m_lambda_max))
          callback->process(m);
      }
    }
  };
};

Broadphase::Broadphase(int kinematicTriggerGroup)
    : triggerGroup_(kinematicTriggerGroup),
      trees_(std::make_unique<btDbvtBroadphase>()),
      nextTriggerId_(kFirstTriggerId) {}

Broadphase::~Broadphase() {
  for (auto& [instance, byMask] : groups_)
    for (auto& [mask, g] : byMask) delete g;
}

Broadphase::Kind Broadphase::KindOf(const btBroadphaseProxy* p) {
  if (p->m_uniqueId == kInertId) return kInert;
  return p->m_uniqueId >= kFirstTriggerId ? kTrigger : kTree;
}

void Broadphase::PairWithTrees(btBroadphaseProxy* p, const btDbvtVolume& box) {
  TreePairer pairer;
  pairer.self = p;
  pairer.trees = trees_.get();
  trees_->aabbTest(box.Mins(), box.Maxs(), pairer);
  trees_->m_needcleanup = true;
}

void Broadphase::PairWithTriggers(btBroadphaseProxy* p, const btDbvtVolume& box) {
  // Only boxes that may meet a kinematic trigger need to look.
  if (!triggers_.m_root || !(p->m_collisionFilterMask & triggerGroup_)) return;
  Visitors::Pair pairer;
  pairer.self = p;
  pairer.trees = trees_.get();
  pairer.box = box;
  triggers_.collideTV(triggers_.m_root, box, pairer);
  trees_->m_needcleanup = true;
}

void Broadphase::Cover(Group& g, const btDbvtVolume& box) {
  if (g.leaf && g.leaf->volume.Contain(box)) return;
  // Around every member again, so the box also shrinks as they gather; with
  // slack of its own, so a unit walking on moves it every few steps.
  btDbvtVolume all = box;
  for (Trigger* m : g.members) Merge(all, m->box.volume, all);
  all.Expand(btVector3(kMargin, kMargin, kMargin));
  if (g.leaf)
    triggers_.update(g.leaf, all);
  else
    g.leaf = triggers_.insert(all, &g);
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher) {
  if (collisionFilterGroup == 0 || collisionFilterMask == 0) {
    auto* p = new btBroadphaseProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    p->m_uniqueId = kInertId;
    inert_++;
    return p;
  }
  btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  if (collisionFilterGroup == triggerGroup_) {
    // A btDbvtProxy, so the world's trees can clean up its pairs like any other.
    auto* p = new Trigger(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    p->m_uniqueId = nextTriggerId_++;
    p->stage = 0;
    p->box.volume = box;
    p->leaf = &p->box;
    const void* instance = InstanceOf(userPtr);
    if (!instance) instance = p;  // a group of its own
    Group*& g = groups_[instance][collisionFilterMask];
    if (!g) {
      g = new Group();
      g->instance = instance;
      g->mask = collisionFilterMask;
    }
    Cover(*g, box);
    g->members.push_back(p);
    p->group = g;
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
      auto* p = static_cast<Trigger*>(proxy);
      Group* g = p->group;
      g->members.erase(std::find(g->members.begin(), g->members.end(), p));
      if (g->members.empty()) {
        triggers_.remove(g->leaf);
        auto byMask = groups_.find(g->instance);
        byMask->second.erase(g->mask);
        if (byMask->second.empty()) groups_.erase(byMask);
        delete g;
      }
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
      auto* p = static_cast<Trigger*>(proxy);
      btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
      btVector3 ahead = (aabbMin - p->m_aabbMin) * kAhead;
      p->m_aabbMin = aabbMin;
      p->m_aabbMax = aabbMax;
      btDbvtVolume& slack = p->box.volume;
      if (slack.Contain(box)) return;  // still inside its slack: nothing to look for
      if (Intersect(slack, box)) {
        box.Expand(btVector3(kMargin, kMargin, kMargin));
        box.SignedExpand(ahead);
      }
      slack = box;
      Cover(*p->group, slack);
      PairWithTrees(p, slack);
      return;
    }
    case kTree: {
      auto* p = static_cast<btDbvtProxy*>(proxy);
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
  Visitors::Ray tester;
  tester.callback = &rayCallback;
  tester.from = rayFrom;
  tester.aabbMin = aabbMin;
  tester.aabbMax = aabbMax;
  triggers_.rayTestInternal(triggers_.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                            rayCallback.m_lambda_max, aabbMin, aabbMax, rayStack_, tester);
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  trees_->aabbTest(aabbMin, aabbMax, callback);
  if (!triggers_.m_root) return;
  Visitors::Aabb tester;
  tester.callback = &callback;
  tester.box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  triggers_.collideTV(triggers_.m_root, tester.box, tester);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  trees_->calculateOverlappingPairs(dispatcher);
  // Keep the trigger tree balanced as its boxes move, as the world's are.
  triggers_.optimizeIncremental(1);
}

btOverlappingPairCache* Broadphase::getOverlappingPairCache() { return trees_->getOverlappingPairCache(); }

const btOverlappingPairCache* Broadphase::getOverlappingPairCache() const { return trees_->getOverlappingPairCache(); }

void Broadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  trees_->getBroadphaseAabb(aabbMin, aabbMax);
  if (!triggers_.m_root) return;
  aabbMin.setMin(triggers_.m_root->volume.Mins());
  aabbMax.setMax(triggers_.m_root->volume.Maxs());
}

void Broadphase::resetPool(btDispatcher* dispatcher) { trees_->resetPool(dispatcher); }

void Broadphase::printStats() { trees_->printStats(); }

}  // namespace volley
