// The slots every Object takes while it lives. A handle keeps a slot's
// index and the generation it had; the generation moves on when the object
// is asked to be destroyed, so a handle can tell it is stale without ever
// touching the object. Slots come in chunks that never move and are reused
// once given back. Objects are made and destroyed on the game thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volley {

class SlotTable {
 public:
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr uint32_t kMaxChunks = 4096;  // 16.7 million objects at once

  // A free slot, or a new one; `generation` is what handles must match.
  static uint32_t Take(uint32_t& generation);
  // Handles to the slot are stale from now on; the slot stays taken.
  static void Expire(uint32_t index);
  // The slot may be taken again (with a later generation).
  static void Give(uint32_t index);
  static uint32_t Generation(uint32_t index) {
    return chunks_[index >> kChunkBits][index & (kChunkSize - 1)].generation;
  }
  // Slots taken now, and chunks made so far.
  static size_t taken() { return taken_; }
  static size_t chunks() { return chunkCount_; }

 private:
  struct Slot {
    uint32_t generation;
    uint32_t nextFree;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static Slot& At(uint32_t index) { return chunks_[index >> kChunkBits][index & (kChunkSize - 1)]; }

  // Zero until first used, so objects made before main find them ready.
  static inline Slot* chunks_[kMaxChunks] = {};
  static inline uint32_t chunkCount_ = 0;
  static inline uint32_t used_ = 0;  // slots ever handed out
  static inline uint32_t freeHead_ = kNone;
  static inline size_t taken_ = 0;
};

// Stops the program: a handle to a destroyed (or no) object was followed.
[[noreturn]] void DeadReference(const char* what);

}  // namespace volley
