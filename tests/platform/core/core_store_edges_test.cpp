// The store's and the file layer's limits, each at and one past its edge,
// and the settings file as an independent JSON reader sees it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/deadline.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

TEST(FileLimits, ABoundedReadTakesAFileOfExactlyItsLimitAndRefusesOneByteMore) {
  const std::string dir = MakeTempDir("bounded");
  constexpr size_t kLimit = 100;
  struct Case {
    size_t size;
    bool read;
  };
  for (const Case c : {Case{0, true}, Case{kLimit - 1, true}, Case{kLimit, true}, Case{kLimit + 1, false}}) {
    const std::string path = dir + "/f" + std::to_string(c.size);
    const std::string bytes(c.size, 'b');
    ASSERT_TRUE(Files::WriteText(path, bytes, false));
    std::string text, why;
    EXPECT_EQ(Files::ReadText(path, text, &why, kLimit), c.read) << c.size << " bytes: " << why;
    std::vector<unsigned char> raw;
    EXPECT_EQ(Files::ReadBytes(path, raw, &why, kLimit), c.read) << c.size << " bytes: " << why;
    if (c.read) {
      EXPECT_EQ(text, bytes);
      EXPECT_EQ(raw.size(), c.size);
    } else {
      EXPECT_NE(why.find("more than the 100 it may have"), std::string::npos) << why;
    }
  }
}

TEST(FileLimits, APipeInAFilesPlaceIsRefusedAtOnce) {
  const std::string path = MakeTempDir("pipe") + "/settings.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  Deadline d(10, "reading a pipe");
  std::string text, why;
  EXPECT_FALSE(Files::ReadText(path, text, &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

// The system's own limit is 40 links on the way to a file; an atomic write
// follows as many and no more, so a loop ends.
TEST(FileLimits, AnAtomicWriteFollowsFortyLinksButNotFortyOneOrALoop) {
  const std::string dir = MakeTempDir("hops");
  Deadline d(10, "atomic writes through link chains");
  struct Case {
    const char* what;
    int links;  // a chain of this many to a file; 0: a loop of two
    bool written;
  };
  for (const Case c : {Case{"one link", 1, true}, Case{"forty links", 40, true}, Case{"forty-one links", 41, false},
                       Case{"a loop", 0, false}}) {
    const std::string base = dir + "/" + std::to_string(c.links);
    fs::create_directory(base);
    std::string start = base + "/l0";
    if (c.links == 0) {
      fs::create_symlink(base + "/l1", base + "/l0");
      fs::create_symlink(base + "/l0", base + "/l1");
    } else {
      for (int i = 0; i < c.links; i++)
        fs::create_symlink(i + 1 == c.links ? "file" : "l" + std::to_string(i + 1), base + "/l" + std::to_string(i));
    }
    std::string why;
    EXPECT_EQ(Files::WriteText(start, "new", true, &why), c.written) << c.what << ": " << why;
    if (c.written) {
      std::string got;
      ASSERT_TRUE(Files::ReadText(base + "/file", got)) << c.what;
      EXPECT_EQ(got, "new") << c.what;
      EXPECT_TRUE(fs::is_symlink(start)) << c.what;
    } else {
      EXPECT_NE(why.find("cannot follow"), std::string::npos) << c.what << ": " << why;
      EXPECT_FALSE(fs::exists(base + "/file")) << c.what;
    }
  }
}

TEST(StoreEdges, WholeNumbersAreTakenAtTheSignedLimitsAndRefusedOnePast) {
  struct Case {
    const char* number;
    bool taken;
    int value;
  };
  const Case cases[] = {
      {"2147483647", true, 2147483647},   {"2147483648", false, 0},
      {"4294967295", false, 0},           {"4294967296", false, 0},
      {"-2147483648", true, INT32_MIN},   {"-2147483649", false, 0},
      {"18446744073709551615", false, 0}, {"0", true, 0},
  };
  for (const Case& c : cases) {
    std::map<std::string, Store::Value> out;
    std::string why;
    const std::string text = std::string("{\"version\": 1, \"entries\": {\"Level\": {\"int\": ") + c.number + "}}}";
    EXPECT_EQ(Store::Parse(text, out, why), c.taken) << c.number << ": " << why;
    if (c.taken) {
      EXPECT_EQ(std::get<int>(out.at("Level")), c.value) << c.number;
    } else {
      EXPECT_TRUE(out.empty()) << c.number;
      EXPECT_NE(why.find("from -2147483648 to 2147483647"), std::string::npos) << c.number << ": " << why;
    }
  }
}

class StoreVersionTest : public EngineTest {
 protected:
  std::string Settings() const { return Files::Combine(dataDir, "settings.json"); }
  std::string OnDisk() const {
    std::string t;
    EXPECT_TRUE(Files::ReadText(Settings(), t));
    return t;
  }
};

// Every version against this build's (1): older and current files are
// written on, and an entry of a kind they do not know is left out alone
// (the file as it was kept aside, Level read all the same); only a newer
// one passes over such an entry and is kept as it was.
TEST_F(StoreVersionTest, OnlyANewerVersionThanTheCurrentOneIsKeptReadOnly) {
  struct Case {
    const char* version;
    bool unknownKind;  // an entry no version of this build writes
    bool newer;
  };
  const Case cases[] = {{"0", false, false}, {"1", false, false}, {"2", false, true},
                        {"0", true, false},  {"1", true, false},  {"2", true, true}};
  for (const Case& c : cases) {
    const std::string what = std::string("version ") + c.version + (c.unknownKind ? " with an unknown kind" : "");
    engine.reset();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    const std::string before = std::string("{\"version\": ") + c.version + ", \"entries\": {\"Level\": {\"int\": 4}" +
                               (c.unknownKind ? ", \"Skin\": {\"colour\": \"red\"}" : "") + "}}\n";
    ASSERT_TRUE(Files::WriteText(Settings(), before, false));
    Trace::ClearCaptured();
    Restart();
    const bool refused = c.unknownKind && !c.newer;
    EXPECT_EQ(Store::GetInt("Level", 1), 4) << what;
    Store::SetInt("Level", 5);
    int newer = 0, aside = 0;
    for (const Json& e : TraceEvents("log")) {
      newer += e.value("message", "").find("is newer than") != std::string::npos;
      aside += e.value("message", "").find("kept as") != std::string::npos;
    }
    EXPECT_EQ(newer, c.newer ? 1 : 0) << what;
    EXPECT_EQ(aside, refused ? 1 : 0) << what;
    if (c.newer)
      EXPECT_EQ(OnDisk(), before) << what;
    else
      EXPECT_EQ(OnDisk(), "{\n  \"entries\": {\n    \"Level\": {\n      \"int\": 5\n    }\n  },\n  \"version\": 1\n}\n")
          << what;
  }
}

// The file as another program reads it: every kind, a text with quotes,
// a backslash and a non-ASCII letter, read back by Python's json module.
TEST_F(StoreVersionTest, TheSavedFileIsPlainJsonToAnotherReader) {
  Store::SetInt("Level", -7);
  Store::SetFloat("Volume", 0.25f);
  Store::SetString("Name", "a \"b\" \\ \xc3\xa9");
  const std::string expected = std::string("{\n  \"entries\": {\n") + "    \"Level\": {\n      \"int\": -7\n    },\n" +
                               "    \"Name\": {\n      \"text\": \"a \\\"b\\\" \\\\ \\u00e9\"\n    },\n" +
                               "    \"Volume\": {\n      \"float\": 0.25\n    }\n" + "  },\n  \"version\": 1\n}\n";
  EXPECT_EQ(OnDisk(), expected);
  RunResult r = RunCommand(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); e=d[\"entries\"]; "
      "print(d[\"version\"], e[\"Level\"][\"int\"], e[\"Volume\"][\"float\"], e[\"Name\"][\"text\"] == "
      "\"a \\\"b\\\" \\\\ \\u00e9\")' " +
      Settings());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "1 -7 0.25 True\n");
}

}  // namespace

}  // namespace volley
