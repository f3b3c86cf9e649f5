// Scene and template JSON: parsed with line numbers and built into a world
// of templates, as the content loader does. Refusals are ContentErrors that
// name the file; nothing half-built stays behind.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/json.h"
#include "platform/core/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace volley;
  fuzz::StartEngine();
  try {
    JsonDoc doc = ParseJson(fuzz::Text(data, size), "scenes/fuzz.json");
    World world(true);
    if (doc.root.is_object() && doc.root.contains("object")) {
      Json list = Json::array({doc.root["object"]});
      BuildObjects(doc, list, "/object", world);
    } else {
      const Json& objects = RequireMember(doc, doc.root, "", "objects");
      BuildObjects(doc, objects, "/objects", world);
    }
  } catch (const ContentError& e) {
    if (std::string(e.what()).find("fuzz.json") == std::string::npos) std::abort();
  }
  return 0;
}
