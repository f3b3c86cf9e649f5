// A fixed ring of voice commands from one writer (the game thread) to one
// reader (the audio thread): no lock and no allocation on either side.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/audio/voice_command.h"

namespace volley {

class CommandQueue {
 public:
  static constexpr uint32_t kCapacity = 512;  // a power of two

  // False when full; the command is then dropped (the reader has stalled).
  bool Push(const VoiceCommand& c) {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
    ring_[tail & (kCapacity - 1)] = c;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool Pop(VoiceCommand& out) {
    uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = ring_[head & (kCapacity - 1)];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<VoiceCommand, kCapacity> ring_{};
  alignas(64) std::atomic<uint32_t> head_{0};
  alignas(64) std::atomic<uint32_t> tail_{0};
};

}  // namespace volley
