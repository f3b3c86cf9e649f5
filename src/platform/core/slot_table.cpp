/*
 * Hands out numbered slots, the last returned first, and adds a whole chunk when no slot is left;
 * only Expire advances a generation, so it must come before Give for old handles to stop matching.
 */
#include "platform/core/slot_table.h"

#include <cstdio>
#include <cstdlib>

namespace volley {

uint32_t SlotTable::Take(uint32_t& generation) {
  uint32_t index = freeHead_;
  if (index != kNone) {
    freeHead_ = At(index).nextFree;
  } else {
    // Also true at 0 == 0, so the first Take makes the first chunk; index 4096 later opens the
    // second.
    if (used_ == chunkCount_ * kChunkSize) {
      if (chunkCount_ == kMaxChunks) {
        std::fprintf(stderr, "volley: more than %u objects alive at once\n", kMaxChunks * kChunkSize);
        std::abort();
      }
      chunks_[chunkCount_++] = new Slot[kChunkSize]();
    }
    index = used_++;
  }
  taken_++;
  generation = At(index).generation;
  return index;
}

void SlotTable::Expire(uint32_t index) { At(index).generation++; }

void SlotTable::Give(uint32_t index) {
  taken_--;
  Slot& s = At(index);
  // A slot whose generation would wrap is never reused: an ancient handle
  // could otherwise match it again.
  if (s.generation == kNone) return;
  s.nextFree = freeHead_;
  freeHead_ = index;
}

void DeadReference(const char* what) {
  std::fprintf(stderr, "volley: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace volley
