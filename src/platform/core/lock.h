// A lock for the game's few shared places (a manager's instance, a list
// being cut) whose header reads no thread library: the mutex itself lives
// in lock.cpp, in storage held here.
#pragma once

namespace volley {

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire();
  void Release();

 private:
  alignas(8) unsigned char mutex_[64];
};

// Holds a lock for its own lifetime.
class LockHold {
 public:
  explicit LockHold(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~LockHold() { lock_.Release(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  Lock& lock_;
};

}  // namespace volley
