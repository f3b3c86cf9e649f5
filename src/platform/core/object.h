// Everything the scene owns (scene objects and components) is an Object, so
// any holder can ask whether what it points at is still alive.
#pragma once

#include <cassert>
#include <memory>

namespace volley {

struct Life {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<Life>()) {}
  // A copy is a new object with a life of its own.
  Object(const Object&) : life_(std::make_shared<Life>()) {}
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): keeps its own life, so assigning itself changes nothing
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { life_->alive = false; }

  bool Alive() const { return life_->alive; }
  const std::shared_ptr<Life>& life() const { return life_; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<Life> life_;
};

// A reference that tests false from the moment its target is asked to be
// destroyed, not only once the memory is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->life() : nullptr) {}
  template <class U>
  Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.raw() ? o.raw()->life() : nullptr) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  // The pointer whether alive or not; for identity only.
  T* raw() const { return ptr_; }
  T* operator->() const {
    assert(get() && "dereferencing a dead reference");
    return ptr_;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return ptr_ == o.ptr_; }
  bool operator==(const T* p) const { return ptr_ == p; }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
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
