// Bullet's heap, kept: a running world re-inserts every moved leaf of its
// trees and builds small pair tables for every new compound pair, each a
// trip to malloc. Freed blocks are kept by size and handed out again, so a
// world in a steady state stops asking the heap for memory. Installed for
// all of Bullet before main; fresh blocks come from operator new.
#pragma once

#include <cstddef>

namespace volley {

namespace physics_memory {

// Blocks of up to this many bytes are kept for reuse; larger ones go
// straight back to the heap.
constexpr std::size_t kLargestKept = 4096;

// Bullet's allocation pair, exposed for tests.
void* Allocate(std::size_t bytes);
void Free(void* block);

// Blocks handed out by Allocate and not yet freed, blocks waiting for
// reuse, and all blocks ever taken from the heap.
std::size_t blocksInUse();
std::size_t blocksKept();
std::size_t blocksFromHeap();

// False under AddressSanitizer, where reuse would hide use after free.
bool keepsBlocks();

}  // namespace physics_memory

}  // namespace volley
