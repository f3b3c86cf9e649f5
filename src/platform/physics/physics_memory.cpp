#include "platform/physics/physics_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace volley {

#if defined(__SANITIZE_ADDRESS__)
#define VOLLEY_KEEP_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOLLEY_KEEP_BLOCKS 0
#endif
#endif
#ifndef VOLLEY_KEEP_BLOCKS
#define VOLLEY_KEEP_BLOCKS 1
#endif

namespace physics_memory {
namespace {

// Sizes are rounded up to granules; a header in front of each block
// remembers its size class, as Bullet frees without saying the size. The
// header keeps the block 16-byte aligned, as malloc's are.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kLargestKept / kGranule;
struct alignas(16) Header {
  std::size_t sizeClass;  // 0: not kept
};
struct FreeBlock {
  FreeBlock* next;
};

struct Kept {
  std::mutex lock;
  FreeBlock* free[kClasses + 1] = {};
  std::size_t inUse = 0, kept = 0, fromHeap = 0;
};
// Never destroyed: Bullet objects in other modules' statics free into it
// during exit.
Kept& K() {
  static Kept* k = new Kept();
  return *k;
}

void* Fresh(std::size_t payload, std::size_t sizeClass) {
  auto* h = static_cast<Header*>(::operator new(sizeof(Header) + payload));
  h->sizeClass = sizeClass;
  return h + 1;
}

}  // namespace

bool keepsBlocks() { return VOLLEY_KEEP_BLOCKS != 0; }

void* Allocate(std::size_t bytes) {
  Kept& k = K();
  std::size_t sizeClass = (bytes + kGranule - 1) / kGranule;
  if (sizeClass == 0) sizeClass = 1;
  std::lock_guard<std::mutex> hold(k.lock);
  k.inUse++;
  if (!keepsBlocks() || sizeClass > kClasses) {
    k.fromHeap++;
    return Fresh(bytes, 0);
  }
  if (FreeBlock* b = k.free[sizeClass]) {
    k.free[sizeClass] = b->next;
    k.kept--;
    return b;
  }
  k.fromHeap++;
  return Fresh(sizeClass * kGranule, sizeClass);
}

void Free(void* block) {
  if (!block) return;
  Kept& k = K();
  Header* h = static_cast<Header*>(block) - 1;
  std::lock_guard<std::mutex> hold(k.lock);
  k.inUse--;
  if (h->sizeClass == 0) {
    ::operator delete(h);
    return;
  }
  auto* b = static_cast<FreeBlock*>(block);
  b->next = k.free[h->sizeClass];
  k.free[h->sizeClass] = b;
  k.kept++;
}

std::size_t blocksInUse() {
  std::lock_guard<std::mutex> hold(K().lock);
  return K().inUse;
}

std::size_t blocksFromHeap() {
  std::lock_guard<std::mutex> hold(K().lock);
  return K().fromHeap;
}

std::size_t blocksKept() {
  std::lock_guard<std::mutex> hold(K().lock);
  return K().kept;
}

namespace {
// Before main, so no Bullet block is ever freed into the wrong heap.
const bool gInstalled = [] {
  btAlignedAllocSetCustom(Allocate, Free);
  return true;
}();
}  // namespace

}  // namespace physics_memory

}  // namespace volley
