/*
 * Builds a std::mutex inside each Lock's raw bytes and reaches it there to lock, unlock and
 * destroy it.
 */
#include "platform/core/lock.h"

#include <mutex>
#include <new>

namespace volley {

namespace {
// The array holds bytes by type, so std::launder is needed to reach the mutex living there.
std::mutex& MutexIn(unsigned char* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }
}  // namespace

static_assert(sizeof(std::mutex) <= 64 && alignof(std::mutex) <= 8, "Lock's storage must hold a std::mutex");

Lock::Lock() { new (mutex_) std::mutex(); }
Lock::~Lock() { MutexIn(mutex_).~mutex(); }
void Lock::Acquire() { MutexIn(mutex_).lock(); }
void Lock::Release() { MutexIn(mutex_).unlock(); }

}  // namespace volley
