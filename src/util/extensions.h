// List operations; the two removals lock the list they work on.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/lock.h"
#include "platform/core/random.h"

namespace volley {

class Extensions {
 public:
  Extensions() = delete;

  // The lock that belongs to the list object at `list`.
  static Lock& LockFor(const void* list);

  template <class T>
  static T RemoveAndGet(std::vector<T>& list, int index) {
    LockHold hold(LockFor(&list));
    T item = std::move(list[index]);
    list.erase(list.begin() + index);
    return item;
  }

  template <class T>
  static T RemoveAndGetRandom(std::vector<T>& list) {
    LockHold hold(LockFor(&list));
    int index = Random::Range(0, static_cast<int>(list.size()));
    T item = std::move(list[index]);
    list.erase(list.begin() + index);
    return item;
  }

  // Forward Fisher-Yates; takes no lock.
  template <class T>
  static void Shuffle(std::vector<T>& ts) {
    int n = static_cast<int>(ts.size());
    for (int i = 0; i < n - 1; i++) {
      int r = Random::Range(i, n);
      using std::swap;
      swap(ts[i], ts[r]);
    }
  }
};

}  // namespace volley
