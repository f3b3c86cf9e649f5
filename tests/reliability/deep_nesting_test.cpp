// Deeply nested JSON costs every reader memory and time in proportion to
// the file, and nesting past the named limit is refused with a message
// that says so.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "flow/data_saver.h"
#include "platform/animation/clip.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "platform/core/store.h"
#include "platform/render/material.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// n must not be negative, since the cast would turn it into an enormous size. Reserving first
// keeps long texts from being copied again and again as they grow.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// `depth` arrays inside one another, closed or not.
std::string Arrays(int depth, bool closed = true) { return Repeat("[", depth) + (closed ? Repeat("]", depth) : ""); }

// A file each reader would take but for the deep value in an unknown field
// (the root object counts as the first level).
struct Reader {
  // wrap puts the deep value into field "x" of a file that is otherwise ordinary for its reader,
  // and read reports how that went. To cover another reader, only an entry in Readers is needed.
  const char* name;
  std::string (*wrap)(const std::string& deep);
  // The error message, or "" when the text was read.
  std::function<std::string(const std::string& text, const std::string& dir)> read;
};
void PrintTo(const Reader& r, std::ostream* os) { *os << r.name; }

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = Files::Combine(dir, name);
  EXPECT_TRUE(Files::WriteText(path, text, false));
  return path;
}

// Settings are refused through a return value and a reason, content files through ContentError and
// data files through the JSON library's exception. Each entry turns its own way into a plain
// message, so one test can check them all. An exception of another type is not caught and fails
// the test.
std::vector<Reader> Readers() {
  return {
      {"Settings",
       [](const std::string& d) {
         return "{\"version\": 1, \"entries\": {\"Level\": {\"int\": 3}}, \"x\": " + d + "}";
       },
       [](const std::string& text, const std::string&) {
         std::map<std::string, Store::Value> out;
         std::string why;
         return Store::Parse(text, out, why) ? std::string() : why;
       }},
      {"InputFile", [](const std::string& d) { return "{\"events\": [], \"x\": " + d + "}"; },
       [](const std::string& text, const std::string&) {
         try {
           InputScript::Parse(text, "session.json");
         } catch (const ContentError& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"Material", [](const std::string& d) { return "{\"color\": [1, 0, 0, 1], \"x\": " + d + "}"; },
       [](const std::string& text, const std::string&) {
         try {
           Material::Parse(text, "red.json");
         } catch (const ContentError& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"Clip", [](const std::string& d) { return "{\"length\": 1, \"loop\": false, \"bones\": [], \"x\": " + d + "}"; },
       [](const std::string& text, const std::string& dir) {
         try {
           AnimationClip::LoadAsset(WriteFile(dir, "clip.json", text), "clip.json");
         } catch (const ContentError& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"Content", [](const std::string& d) { return "{\"objects\": [], \"x\": " + d + "}"; },
       [](const std::string& text, const std::string& dir) {
         try {
           LoadJsonFile(WriteFile(dir, "scene.json", text), "scene.json");
         } catch (const ContentError& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
      {"DataFile", [](const std::string& d) { return "{\"level\": 3, \"x\": " + d + "}"; },
       [](const std::string& text, const std::string&) {
         EXPECT_TRUE(Files::WriteText(DataSaver::FilePath("record"), text, false));
         try {
           DataSaver::loadData<Json>("record");
         } catch (const Json::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       }},
  };
}

class DeepNestingTest : public EngineTest, public ::testing::WithParamInterface<Reader> {
 protected:
  // The data file reader writes its text directly, with no saveData before it, so the folder is
  // made here.
  void SetUp() override {
    EngineTest::SetUp();
    Files::CreateDirectories(Files::Combine(dataDir, "data"));
  }
};

// Every reader is held to the same limit and the same wording, whichever way it reports errors.
TEST_P(DeepNestingTest, TheLimitIsReadAndOneMoreIsRefusedByName) {
  const Reader& r = GetParam();
  const std::string limit = std::to_string(kMaxJsonDepth);
  // At the limit; brackets and quotes inside texts are not nesting, and an
  // escaped quote does not end a text (past it, brackets enough to refuse).
  std::string atLimit = "[\"[[[{\\\"" + Repeat("[", kMaxJsonDepth) + "\", " + Arrays(kMaxJsonDepth - 2) + "]";
  // The depth adds up to the limit exactly. With a limit of 10, the root object is 1, the outer
  // array 2, and the 8 arrays inside bring it to 10. If the escaped quote ended the text, the
  // brackets after it would count as well and push the depth over.
  std::string message = r.read(r.wrap(atLimit), dataDir);
  // A material or clip may refuse its unknown field, but not for its depth.
  EXPECT_EQ(message.find("levels deep"), std::string::npos) << message;

  struct Deep {
    const char* what;
    std::string value;
  };
  // The first value is the boundary: kMaxJsonDepth arrays inside the root object are one level too
  // many. The others lie far beyond it, where a reader that called itself once per level could run
  // out of stack. The unclosed arrays must be refused for their depth too, not for their missing
  // ends.
  for (const Deep& d : {Deep{"one past the limit", Arrays(kMaxJsonDepth)},
                        Deep{"45,000 deep and closed", Arrays(45000)}, Deep{"60,000 unclosed", Arrays(60000, false)},
                        Deep{"deep objects", Repeat("{\"a\": ", 45000) + "1" + Repeat("}", 45000)}}) {
    std::string m = r.read(r.wrap(d.value), dataDir);
    EXPECT_NE(m.find("nested more than " + limit + " levels deep"), std::string::npos) << d.what << ": " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, DeepNestingTest, ::testing::ValuesIn(Readers()),
                         [](const auto& info) { return std::string(info.param.name); });

// Peak resident memory of the process since the last reset, in bytes.
long long PeakSinceReset() {
  // The file is read word by word: after the VmHWM label comes the number in kB, which is turned
  // into bytes. The result is -1 when the label is not found.
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kb = 0;
  while (status >> key)
    if (key == "VmHWM:" && status >> kb) return kb * 1024;
  return -1;
}
// Reads the current size the same way as the peak, so the two can be subtracted.
long long ResidentNow() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kb = 0;
  while (status >> key)
    if (key == "VmRSS:" && status >> kb) return kb * 1024;
  return -1;
}
// Linux takes a 5 written here as the request to lower the recorded peak to the current resident
// size. The stream buffers its output, so a refused write shows only after the flush; testing the
// stream earlier would report success.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

struct Weight {
  const char* name;
  std::string text;
};
void PrintTo(const Weight& w, std::ostream* os) { *os << w.name; }

// Three shapes of costly input: deep nesting that is closed, nesting that never closes, and many
// entries beside long nested keys. With keys of 1000 characters, storing the full key path at each
// level would grow with the square of the depth. The bad entry at the end of the text makes the
// parser look for a place to name.
std::vector<Weight> Weights() {
  std::string entries;
  for (int i = 0; i < 20000; i++) entries += "\"k" + std::to_string(i) + "\": {\"int\": " + std::to_string(i) + "}, ";
  return {
      {"DeepArrayInAnUnknownField",
       "{\"version\": 1, \"entries\": {\"Level\": {\"int\": 3}}, \"x\": " + Arrays(20000) + "}"},
      {"UnclosedArrays", Arrays(20000, false)},
      // Wide at the limit: every value's place is known only when asked.
      {"WideAtTheLimitWithABadLastEntry",
       "{\"version\": 1, \"x\": " + Repeat("{\"" + std::string(1000, 'k') + "\": ", kMaxJsonDepth - 2) + "1" +
           Repeat("}", kMaxJsonDepth - 2) + ", \"entries\": {" + entries + "\"bad\": {\"int\": \"x\"}}}"},
  };
}

// Needs no engine, so less unrelated memory is in use during the measurement.
class ParseMemoryTest : public ::testing::TestWithParam<Weight> {};

TEST_P(ParseMemoryTest, OneStoreParsePeaksUnder64TimesTheFileSize) {
  const Weight& w = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // Skipping returns from the test, so nothing below runs in such a build.
  GTEST_SKIP() << "AddressSanitizer keeps freed blocks in quarantine and adds redzones: the peak is its own";
#endif
  if (!ResetPeak()) GTEST_SKIP() << "this kernel cannot reset the peak resident memory";
  // Order matters: the peak is reset first, the starting size is read next, and only then is the
  // text parsed. Memory used earlier, including for building the texts, is thus left out of the
  // growth.
  long long before = ResidentNow();
  std::map<std::string, Store::Value> out;
  std::string why;
  // The result is ignored on purpose, because reading and refusing must both stay within the
  // bound.
  Store::Parse(w.text, out, why);
  long long grew = PeakSinceReset() - before;
  // The bound scales with the file: the 20,000 unclosed brackets may cost up to 1,280,000 bytes.
  // Since the peak is measured, memory that was freed again before Parse returned still counts.
  EXPECT_LT(grew, 64 * static_cast<long long>(w.text.size()))
      << w.text.size() << " bytes of file took " << grew << " bytes at the peak; " << why.substr(0, 120);
}

INSTANTIATE_TEST_SUITE_P(Files, ParseMemoryTest, ::testing::ValuesIn(Weights()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
