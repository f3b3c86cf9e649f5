#include "util/extensions.h"

#include <map>

namespace volley {

std::mutex& Extensions::LockFor(const void* list) {
  // One lock per list address, made on first use and kept: a list that dies
  // and another that reuses its address share a lock, which is harmless.
  static std::mutex tableLock;
  static std::map<const void*, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(tableLock);
  auto& m = locks[list];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

}  // namespace volley
