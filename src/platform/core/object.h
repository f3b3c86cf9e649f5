// Everything the scene owns (scene objects and components) is an Object, so
// any holder can ask whether what it points at is still alive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/slot_table.h"

namespace volley {

class Object {
 public:
  Object() : slot_(SlotTable::Take(generation_)) {}
  // A copy is a new object with a slot of its own.
  Object(const Object&) : Object() {}
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): keeps its own slot, so assigning itself changes nothing
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() {
    MarkDead();
    SlotTable::Give(slot_);
  }

  bool Alive() const { return SlotTable::Generation(slot_) == generation_; }
  uint32_t slot() const { return slot_; }
  uint32_t generation() const { return generation_; }

 protected:
  void MarkDead() {
    if (Alive()) SlotTable::Expire(slot_);
  }

 private:
  uint32_t generation_ = 0;
  uint32_t slot_;
};

// A handle that tests false from the moment its target is asked to be
// destroyed, not only once the memory is gone: it keeps the target's slot
// and generation and never reads the target to find out.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), slot_(p ? p->slot() : 0), generation_(p ? p->generation() : 0) {}
  template <class U>
  Ref(const Ref<U>& o) : ptr_(o.raw()), slot_(o.slot_), generation_(o.generation_) {}

  T* get() const { return ptr_ && SlotTable::Generation(slot_) == generation_ ? ptr_ : nullptr; }
  // The pointer whether alive or not; for identity only.
  T* raw() const { return ptr_; }
  // Following a stale or empty handle stops the program, in every build.
  T* operator->() const {
    if (!get()) DeadReference(ptr_ ? "followed a reference to a destroyed object" : "followed an empty reference");
    return ptr_;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  // The same object: a stale handle never equals what was made later at its
  // old address. Two empty handles are equal; a stale one is not empty.
  bool operator==(const Ref& o) const { return ptr_ == o.ptr_ && slot_ == o.slot_ && generation_ == o.generation_; }
  bool operator==(const T* p) const { return *this == Ref(const_cast<T*>(p)); }
  void reset() { *this = Ref(); }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

// A member that copying leaves at its default; for runtime handles
// (physics bodies, GPU buffers) that a cloned component must build anew.
template <class T>
struct NoCopy {
  T value{};
  NoCopy() = default;
  NoCopy(const NoCopy&) {}
  NoCopy& operator=(const NoCopy&) { return *this; }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
  T& operator*() { return value; }
  const T& operator*() const { return value; }
};

}  // namespace volley
