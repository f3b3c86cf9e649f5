#include "util/extensions.h"

#include <map>
#include <memory>
#include <mutex>

namespace volley {

Lock& Extensions::LockFor(const void* list) {
  // One lock per list address, made on first use and kept: a list that dies
  // and another that reuses its address share a lock, which is harmless.
  static std::mutex tableLock;
  static std::map<const void*, std::unique_ptr<Lock>> locks;
  std::lock_guard<std::mutex> hold(tableLock);
  auto& m = locks[list];
  if (!m) m = std::make_unique<Lock>();
  return *m;
}

}  // namespace volley
