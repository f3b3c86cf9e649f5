// DataSaver::loadData<T> on any file content: a record, or the JSON
// library's own error for text that is not the record's JSON.
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/data_saver.h"
#include "fuzz_support.h"
#include "platform/core/files.h"

namespace volley {

namespace {
struct Progress {
  int level = 0;
  std::string name;
  std::vector<float> times;
  bool sound = false;
};
void to_json(Json& j, const Progress& p) {
  j = {{"level", p.level}, {"name", p.name}, {"times", p.times}, {"sound", p.sound}};
}
// The JSON library turns any number into an int with a plain cast, which is
// undefined for 1e21; a record with whole-number fields has to check them.
void from_json(const Json& j, Progress& p) {
  const Json& level = j.at("level");
  bool fits = level.is_number_unsigned()  ? level.get<unsigned long long>() <= INT_MAX
              : level.is_number_integer() ? level.get<long long>() >= INT_MIN && level.get<long long>() <= INT_MAX
                                          : false;
  if (!fits) throw std::range_error("level: expected a whole number in the 32-bit range");
  p.level = static_cast<int>(level.get<long long>());
  j.at("name").get_to(p.name);
  j.at("times").get_to(p.times);
  j.at("sound").get_to(p.sound);
}
}  // namespace

}  // namespace volley

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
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
  } catch (const std::range_error&) {
  }
  return 0;
}
