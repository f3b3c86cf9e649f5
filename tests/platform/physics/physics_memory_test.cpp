/*
 * Checks the allocator behind the physics library by its addresses and its counters. Freed blocks
 * up to a size limit must be kept and handed out again, blocks of many sizes must be aligned and
 * counted, and Bullet's own allocation calls must show up in the same counters. Other code in the
 * program can move the counters too, so they are compared with a value read shortly before.
 */
#include "platform/physics/physics_memory.h"

#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace volley {

namespace {

TEST(PhysicsMemoryTest, FreedBlocksOfASizeAreHandedOutAgain) {
  if (!physics_memory::keepsBlocks()) GTEST_SKIP() << "blocks are not kept under AddressSanitizer";
  struct Case {
    std::size_t first, second;
    bool kept, same;
  } cases[] = {
      {48, 48, true, true},                                  // a tree node again
      {40, 48, true, true},                                  // same granule
      {48, 64, true, false},                                 // another size class
      {4096, 4096, true, true}, {5000, 5000, false, false},  // too large to keep: back to the heap
  };
  for (const Case& c : cases) {
    void* a = physics_memory::Allocate(c.first);
    std::memset(a, 0xAB, c.first);
    // Read after the allocation, which may itself have taken a kept block, so the difference below
    // comes from Free alone.
    std::size_t kept = physics_memory::blocksKept();
    physics_memory::Free(a);
    EXPECT_EQ(physics_memory::blocksKept(), kept + (c.kept ? 1 : 0)) << c.first;
    void* b = physics_memory::Allocate(c.second);
    // When neither flag is set the second address goes unchecked, because the heap is free to
    // return the old one or a new one.
    if (c.same) {
      EXPECT_EQ(a, b) << c.first << " then " << c.second;
    } else if (c.kept) {
      EXPECT_NE(a, b) << c.first << " then " << c.second;
    }
    physics_memory::Free(b);
  }
}

TEST(PhysicsMemoryTest, BlocksAreAlignedAndCounted) {
  std::size_t before = physics_memory::blocksInUse();
  std::vector<void*> blocks;
  for (std::size_t n : {1u, 15u, 16u, 17u, 100u, 4095u, 4097u, 20000u}) {
    void* p = physics_memory::Allocate(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
    std::memset(p, 0x5A, n);  // the whole size is usable (ASan checks it)
    blocks.push_back(p);
  }
  EXPECT_EQ(physics_memory::blocksInUse(), before + blocks.size());
  for (void* p : blocks) physics_memory::Free(p);
  EXPECT_EQ(physics_memory::blocksInUse(), before);
}

// Nothing is installed here: Bullet's allocation hooks must already lead to physics_memory when
// this test runs.
TEST(PhysicsMemoryTest, BulletAllocatesThroughIt) {
  std::size_t before = physics_memory::blocksInUse();
  void* p = btAlignedAlloc(200, 16);
  EXPECT_EQ(physics_memory::blocksInUse(), before + 1);
  btAlignedFree(p);
  EXPECT_EQ(physics_memory::blocksInUse(), before);
}

}  // namespace

}  // namespace volley
