// DataSaver::loadData<T> on any file content: a record, or the JSON
// library's own error for text that is not the record's JSON.
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/data_saver.h"
#include "fuzz_support.h"
#include "platform/core/files.h"

namespace {
struct Progress {
  int level = 0;
  std::string name;
  std::vector<float> times;
  bool sound = false;
  NLOHMANN_DEFINE_TYPE_INTRUSIVE(Progress, level, name, times, sound)
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  static const bool made = Files::CreateDirectories(Files::Combine(fuzz::DataDir(), "data"));
  (void)made;
  if (!Files::WriteText(DataSaver::FilePath("progress"), fuzz::Text(data, size), false)) std::abort();
  try {
    std::optional<Progress> p = DataSaver::loadData<Progress>("progress");
    if (!p) std::abort();
    // What was read saves and reads back as the same record.
    DataSaver::saveData(*p, "again");
    std::optional<Progress> q = DataSaver::loadData<Progress>("again");
    if (!q || q->level != p->level || q->name != p->name || q->sound != p->sound || q->times.size() != p->times.size())
      std::abort();
  } catch (const Json::exception&) {
  }
  return 0;
}
