// Handles: what a Ref says about its target after the target is asked to
// go, after it is gone, after its slot is reused, and what following a
// stale one does. Counting allocations: the counter below replaces the
// global operator new of this test program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The death test follows a handle to freed memory on purpose; it stops
// before the write GCC warns of.
#pragma GCC diagnostic ignored "-Wuse-after-free"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/core/object.h"

namespace volley {

namespace {
std::atomic<long> gNews{0};
}  // namespace

}  // namespace volley

void* operator new(std::size_t n) {
  using namespace volley;
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  using namespace volley;
  gNews.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace volley {

namespace {

struct Thing : Object {
  int value = 0;
  using Object::MarkDead;  // what Scene::Destroy does first
};

TEST(Handles, TestFalseOnceTheTargetIsAskedToGoOrIsGone) {
  struct Case {
    const char* what;
    void (*end)(std::unique_ptr<Thing>&);
  };
  const Case cases[] = {
      {"marked dead, memory still there", [](std::unique_ptr<Thing>& t) { t->MarkDead(); }},
      {"marked dead twice", [](std::unique_ptr<Thing>& t) { t->MarkDead(), t->MarkDead(); }},
      {"destroyed", [](std::unique_ptr<Thing>& t) { t.reset(); }},
      {"marked dead, then destroyed", [](std::unique_ptr<Thing>& t) { t->MarkDead(), t.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto thing = std::make_unique<Thing>();
    Thing* raw = thing.get();
    Ref<Thing> ref(raw);
    Ref<Object> base(ref);
    ASSERT_TRUE(ref);
    ASSERT_EQ(base.get(), raw);
    c.end(thing);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(base);
    EXPECT_EQ(ref.raw(), raw) << "identity stays";
    // A handle made from the pointer after the fact is stale too.
    if (thing) {
      EXPECT_FALSE(Ref<Thing>(thing.get()));
    }
  }
}

TEST(Handles, ASlotReusedForANewObjectDoesNotReviveOldHandles) {
  auto first = std::make_unique<Thing>();
  uint32_t slot = first->slot(), generation = first->generation();
  Ref<Thing> old(first.get());
  first.reset();
  auto second = std::make_unique<Thing>();
  ASSERT_EQ(second->slot(), slot) << "the freed slot is taken first";
  EXPECT_GT(second->generation(), generation);
  EXPECT_FALSE(old);
  Ref<Thing> fresh(second.get());
  EXPECT_TRUE(fresh);
  second->MarkDead();
  EXPECT_FALSE(fresh);
  EXPECT_FALSE(old);
}

TEST(Handles, AStaleHandleEqualsNothingMadeLaterAtItsAddress) {
  alignas(Thing) unsigned char place[sizeof(Thing)];
  auto* first = new (place) Thing;
  Ref<Thing> old(first), same(first);
  EXPECT_TRUE(old == same);
  EXPECT_TRUE(old == first);
  first->~Thing();
  auto* second = new (place) Thing;  // the same address, for certain
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  Ref<Thing> fresh(second);
  EXPECT_FALSE(old == fresh);
  EXPECT_FALSE(old == second);
  EXPECT_TRUE(old == same) << "two handles to the same gone object still name one object";
  EXPECT_TRUE(fresh == second);
  EXPECT_TRUE(Ref<Thing>() == nullptr);
  EXPECT_FALSE(old == nullptr);
  second->~Thing();
}

TEST(Handles, ACopyIsANewObjectWithASlotOfItsOwn) {
  Thing original;
  original.value = 7;
  Ref<Thing> toOriginal(&original);
  {
    Thing copy(original);
    EXPECT_EQ(copy.value, 7);
    EXPECT_NE(copy.slot(), original.slot());
    Ref<Thing> toCopy(&copy);
    original.MarkDead();
    EXPECT_FALSE(toOriginal);
    EXPECT_TRUE(toCopy) << "the copy lives on";
    Thing assigned;
    Ref<Thing> toAssigned(&assigned);
    assigned = original;  // takes the value, keeps its own life
    EXPECT_TRUE(toAssigned);
    EXPECT_TRUE(assigned.Alive());
  }
  EXPECT_FALSE(original.Alive());
}

TEST(HandlesDeathTest, FollowingAStaleOrEmptyHandleStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto thing = std::make_unique<Thing>();
        Ref<Thing> ref(thing.get());
        thing.reset();
        ref->value = 1;
      },
      "followed a reference to a destroyed object");
  EXPECT_DEATH(
      {
        Thing thing;
        Ref<Thing> ref(&thing);
        thing.MarkDead();
        (*ref).value = 1;
      },
      "followed a reference to a destroyed object");
  EXPECT_DEATH(
      {
        Ref<Thing> none;
        none->value = 1;
      },
      "followed an empty reference");
}

TEST(Handles, MakingObjectsAllocatesOnlyWhenTheTableGrowsAChunk) {
  constexpr size_t kCount = 3 * SlotTable::kChunkSize;
  std::vector<Thing> things;
  things.reserve(kCount);
  size_t chunksBefore = SlotTable::chunks();
  long before = gNews.load();
  for (size_t i = 0; i < kCount; i++) things.emplace_back();
  long made = gNews.load() - before;
  long grown = static_cast<long>(SlotTable::chunks() - chunksBefore);
  EXPECT_EQ(made, grown) << "one allocation per chunk of " << SlotTable::kChunkSize << " slots, none per object";
  EXPECT_LE(grown, 4);
  // Given back and made again: the slots are reused, nothing is allocated.
  things.clear();
  before = gNews.load();
  for (size_t i = 0; i < kCount; i++) things.emplace_back();
  EXPECT_EQ(gNews.load() - before, 0);
  EXPECT_EQ(SlotTable::chunks() - chunksBefore, static_cast<size_t>(grown));
}

}  // namespace

}  // namespace volley
