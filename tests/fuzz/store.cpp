// The settings store's file: what it accepts it writes back as a file
// that reads as the same entries.
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "platform/core/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  std::map<std::string, Store::Value> entries, again;
  std::string why;
  if (!Store::Parse(fuzz::Text(data, size), entries, why)) {
    if (why.empty() || !entries.empty()) std::abort();
    return 0;
  }
  if (!Store::Parse(Store::Serialize(entries), again, why) || again != entries) std::abort();
  return 0;
}
