// The settings store's file: what it accepts it writes back as a file
// that reads as the same entries, with nothing left out; the strict reading
// accepts exactly the texts the lenient one leaves nothing out of.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/core/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  const std::string text = fuzz::Text(data, size);
  std::map<std::string, Store::Value> entries, again, strict;
  std::vector<Store::Skipped> skipped, skippedAgain;
  std::string why;
  bool whole = Store::Parse(text, strict, why);
  if (!Store::Parse(text, entries, skipped, why)) {
    if (why.empty() || !entries.empty() || whole) std::abort();
    return 0;
  }
  for (const Store::Skipped& s : skipped)
    if (s.why.empty() || entries.count(s.key)) std::abort();
  if (whole != skipped.empty() || (whole && strict != entries)) std::abort();
  if (!Store::Parse(Store::Serialize(entries), again, skippedAgain, why) || again != entries || !skippedAgain.empty())
    std::abort();
  return 0;
}
