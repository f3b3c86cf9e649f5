// What stands at a path the game writes is respected (a pipe stays a pipe,
// a link stays a link), a path the game cannot use is told at start with
// the reason, and a recorded session replays to its own end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "platform/services/analytics_client.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"
#include "util/a.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// Every test gets its own folder, made before it and removed after it. The parameterised suites
// below derive from this class and hand dir to their cases.
class WriteTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir("targets"); }
  void TearDown() override {
    // The overload taking an error code does not throw, and ec is not looked at, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(WriteTargetTest, AtomicWritesGoThroughLinksAndRefuseWhatIsNotAFile) {
  fs::create_directory(dir + "/real");
  ASSERT_TRUE(Files::WriteText(dir + "/real/target.json", "old", false));
  // The text of a relative link is resolved from the folder the link stands in, so this one leads
  // to dir/real/target.json whatever the working directory is.
  fs::create_symlink("real/target.json", dir + "/relative");
  // Two hops: chain leads to relative, and relative to the file. Following one link only would end
  // at another link.
  fs::create_symlink(dir + "/relative", dir + "/chain");
  // Nothing stands at the end of this link yet. The write has to create real/not-yet.json there
  // and leave the link in place.
  fs::create_symlink(dir + "/real/not-yet.json", dir + "/dangling");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
  fs::create_directory(dir + "/folder");
  // The refusal has to look at what the link leads to: the link itself is neither a file nor a
  // pipe.
  fs::create_symlink(dir + "/pipe", dir + "/to-pipe");

  struct Case {
    const char* path;
    bool written;
    const char* file;  // where the text lands when written
  };
  // The first two cases land in the same file, one after the other, and the three refused ones
  // name no file.
  for (const Case& c : {Case{"relative", true, "real/target.json"}, Case{"chain", true, "real/target.json"},
                        Case{"dangling", true, "real/not-yet.json"}, Case{"pipe", false, ""}, Case{"folder", false, ""},
                        Case{"to-pipe", false, ""}}) {
    std::string error;
    // The text carries the case's name, so "chain" cannot pass on what "relative" left in the
    // shared target.
    std::string text = std::string("new through ") + c.path;
    bool ok = Files::WriteText(dir + "/" + c.path, text, true, &error);
    EXPECT_EQ(ok, c.written) << c.path << ": " << error;
    if (c.written) {
      std::string got;
      // The text is read from the final file and not through the link. A write that replaced the
      // link with a file would leave the old text here.
      ASSERT_TRUE(Files::ReadText(dir + "/" + c.file, got));
      EXPECT_EQ(got, text) << c.path;
    } else {
      EXPECT_NE(error.find("not a regular file"), std::string::npos) << c.path << ": " << error;
    }
  }
  // Links are still links, the pipe a pipe, the folder a folder.
  for (const char* link : {"relative", "chain", "dangling", "to-pipe"})
    EXPECT_TRUE(fs::is_symlink(dir + "/" + link)) << link;
  // A write that renamed a new file over the path would have turned the pipe into a regular file.
  EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  // No temporaries are left beside anything.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// The value is set through the link in data and read back from synced, the folder holding the real
// file, so it must have travelled through the link.
TEST_F(WriteTargetTest, ALinkedSettingsFileStaysALink) {
  fs::create_directory(dir + "/data");
  fs::create_directory(dir + "/synced");
  ASSERT_TRUE(Files::WriteText(dir + "/synced/settings.json", "{\"version\": 1, \"entries\": {}}", false));
  fs::create_symlink(dir + "/synced/settings.json", dir + "/data/settings.json");
  Store::Open(dir + "/data");
  Store::SetInt("Level", 9);
  // The store is reached through static calls, so one folder is closed before the next is opened.
  // The value read below then comes from the file in synced.
  Store::Close();
  EXPECT_TRUE(fs::is_symlink(dir + "/data/settings.json"));
  Store::Open(dir + "/synced");
  EXPECT_EQ(Store::GetInt("Level"), 9);
  Store::Close();
}

// The target is a function because the folder is known only once SetUp has run. It also puts in
// place whatever should stand at the path.
struct Recording {
  const char* name;
  std::string (*target)(const std::string& dir);
  int status;
};
// GoogleTest finds this by argument lookup and shows the case's name in a failure, where it would
// otherwise print raw bytes.
void PrintTo(const Recording& r, std::ostream* os) { *os << r.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from WriteTargetTest.
class RecordTargetTest : public WriteTargetTest, public ::testing::WithParamInterface<Recording> {};

TEST_P(RecordTargetTest, TheRecordingGoesWhereThePathSays) {
  const Recording& r = GetParam();
  std::string target = r.target(dir);
  RunResult run = RunVolley("--headless --frames 30 --data-dir " + dir + "/data --record " + target, false);
  EXPECT_EQ(run.status, r.status) << run.out;
  if (target == "-") {
    // Standard output holds the recording and nothing else.
    InputScript s = InputScript::Parse(run.out, "stdout");
    EXPECT_EQ(s.frames, 30);
  } else if (r.status == 0) {
    EXPECT_TRUE(fs::is_symlink(target));
    // Loaded from the link's target, not through the link, to show that the recording landed in
    // kept.
    InputScript s = InputScript::Load(dir + "/kept/session.json");
    EXPECT_EQ(s.frames, 30);
  } else {
    EXPECT_TRUE(fs::is_fifo(target));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordTargetTest,
                         ::testing::Values(Recording{"StandardOutput",
                                                     [](const std::string&) { return std::string("-"); }, 0},
                                           Recording{"ALink",
                                                     [](const std::string& d) {
                                                       fs::create_directory(d + "/kept");
                                                       // session.json does not exist yet, so the recording
                                                       // has to create it through a dangling link.
                                                       fs::create_symlink(d + "/kept/session.json", d + "/link.json");
                                                       return d + "/link.json";
                                                     },
                                                     0},
                                           // Refused at start, before the run it would end.
                                           Recording{"APipe",
                                                     [](const std::string& d) {
                                                       // ASSERT_EQ returns without a value and would not
                                                       // compile in a function returning a string, so a
                                                       // failed mkfifo is reported with EXPECT_EQ.
                                                       EXPECT_EQ(::mkfifo((d + "/pipe").c_str(), 0644), 0);
                                                       return d + "/pipe";
                                                     },
                                                     2}),
                         [](const auto& info) { return std::string(info.param.name); });

// args builds the end of the command line from the test's folder. Every text in said must appear
// in the output.
struct BadArgument {
  const char* name;
  std::string (*args)(const std::string& dir);
  int status;
  std::vector<std::string> said;
};
void PrintTo(const BadArgument& b, std::ostream* os) { *os << b.name; }

class BadArgumentTest : public WriteTargetTest, public ::testing::WithParamInterface<BadArgument> {};

TEST_P(BadArgumentTest, IsToldAtStartWithTheReason) {
  const BadArgument& b = GetParam();
  RunResult run = RunVolley("--headless --frames 2 --data-dir " + dir + "/data " + b.args(dir));
  EXPECT_EQ(run.status, b.status) << run.out;
  // Each text is looked for on its own, so the order and the wording between them are free to
  // change.
  for (const std::string& s : b.said) EXPECT_NE(run.out.find(s), std::string::npos) << s << " in: " << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentTest,
    ::testing::Values(
        BadArgument{"TraceInAMissingFolder",
                    [](const std::string& d) { return "--trace " + d + "/missing/trace.jsonl"; },
                    2,
                    {"--trace", "missing/trace.jsonl", "No such file or directory"}},
        BadArgument{
            "TraceIsAFolder", [](const std::string& d) { return "--trace " + d; }, 2, {"--trace", "Is a directory"}},
        BadArgument{"MissingContentFolder",
                    [](const std::string& d) { return "--content " + d + "/nowhere"; },
                    2,
                    {"--content", "/nowhere", "no such folder"}},
        BadArgument{"OversizedInputFile",
                    [](const std::string& d) {
                      // Valid JSON with 17 MiB of spaces in a field of its own, so the size is
                      // what gets it refused. The run ends with 1, where the three unusable paths
                      // above end with 2.
                      std::string big = "{\"events\": [], \"pad\": \"" + std::string(17u << 20, ' ') + "\"}";
                      EXPECT_TRUE(Files::WriteText(d + "/big.json", big, false));
                      return "--input " + d + "/big.json";
                    },
                    1,
                    {"big.json", "input file", "bytes, more than the"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first run plays a script for 900 frames and records it. The second plays the recording with
// no --frames, so its length has to come from the recording. The tap at frames 700 to 720 lies
// past 600, where a replay of the default length would have stopped.
TEST_F(WriteTargetTest, ARecordedSessionReplaysToItsOwnEnd) {
  // Longer than the 600 frames a headless run plays when told nothing.
  std::string script = dir + "/taps.json";
  ASSERT_TRUE(Files::WriteText(script,
                               "{\"screen\": [1080, 1920], \"events\": ["
                               "{\"frame\": 5, \"type\": \"down\", \"x\": 200, \"y\": 700},"
                               "{\"frame\": 20, \"type\": \"move\", \"x\": 800, \"y\": 900},"
                               "{\"frame\": 30, \"type\": \"up\", \"x\": 800, \"y\": 900},"
                               "{\"frame\": 700, \"type\": \"down\", \"x\": 300, \"y\": 700},"
                               "{\"frame\": 720, \"type\": \"up\", \"x\": 700, \"y\": 800}]}",
                               false));
  // The two runs use separate new data folders, a and b. With a shared one the replay would start
  // from the settings the first run saved, and the traces could differ.
  RunResult rec = RunVolley("--headless --frames 900 --input " + script + " --data-dir " + dir + "/a --record " + dir +
                            "/session.json --trace " + dir + "/first.jsonl");
  ASSERT_EQ(rec.status, 0) << rec.out;
  EXPECT_EQ(InputScript::Load(dir + "/session.json").frames, 900);
  RunResult replay = RunVolley("--headless --input " + dir + "/session.json --data-dir " + dir + "/b --trace " + dir +
                               "/second.jsonl");
  ASSERT_EQ(replay.status, 0) << replay.out;
  std::string first, second;
  ASSERT_TRUE(Files::ReadText(dir + "/first.jsonl", first, nullptr, 1u << 30));
  ASSERT_TRUE(Files::ReadText(dir + "/second.jsonl", second, nullptr, 1u << 30));
  // Two empty traces would also be equal, so the first must hold something.
  EXPECT_GT(first.size(), 0u);
  // Compared inside EXPECT_TRUE so that a difference prints the two sizes and not both whole
  // traces.
  EXPECT_TRUE(first == second) << first.size() << " bytes of trace recorded, " << second.size() << " replayed";
}

class AnalyticsFailureTest : public EngineTest {};

TEST_F(AnalyticsFailureTest, LinesThatCannotBeWrittenAreToldOnce) {
  // A folder where the log file should be: every append fails.
  fs::create_directories(AnalyticsClient::LogPath());
  // Drops what was captured while the engine started, so that only warnings from the calls below
  // are counted.
  Trace::ClearCaptured();
  // Four events make four failed appends, of which only one may warn.
  for (int i = 0; i < 4; i++) AnalyticsClient::NewProgressionEvent(ProgressionStatus::Start, "Level_1");
  std::vector<std::string> warned;
  for (const Json& e : TraceEvents("log"))
    if (e.value("level", "") == "warning") warned.push_back(e.value("message", ""));
  // An ASSERT, since warned[0] is read next and would not exist if nothing had been warned.
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find(AnalyticsClient::LogPath()), std::string::npos) << warned[0];
  EXPECT_NE(warned[0].find("Is a directory"), std::string::npos) << warned[0];
  // And once more in the next run.
  Restart();
  // Cleared after the restart, so a warning logged while starting is not taken for the one this
  // event must cause.
  Trace::ClearCaptured();
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Complete, "Level_1");
  int again = 0;
  for (const Json& e : TraceEvents("log")) again += e.value("level", "") == "warning";
  EXPECT_EQ(again, 1);
}

}  // namespace

namespace {

// A first run leaves a navigation file, the test blows it up, and a second run must report it,
// still end with 0 and leave a small file in its place.
TEST_F(WriteTargetTest, AHugeNavigationFileIsRefusedBeforeItIsRead) {
  std::string data = dir + "/data";
  ASSERT_EQ(RunVolley("--headless --frames 2 --data-dir " + data).status, 0);
  std::vector<std::string> tiles;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.path().extension() == ".navtiles") tiles.push_back(e.path().string());
  // The file is found by its extension, as its name is not known here. Exactly one is required
  // because tiles[0] stands for it from here on.
  ASSERT_EQ(tiles.size(), 1u);
  // 900 MB that take no room on the disk.
  fs::resize_file(tiles[0], 900u << 20);
  RunResult run = RunVolley("--headless --frames 2 --data-dir " + data);
  EXPECT_EQ(run.status, 0) << run.out;
  // 900u << 20 is 900 x 1048576 = 943718400, the size the message must give after the file's full
  // path.
  EXPECT_NE(run.out.find(tiles[0] + ": the file is 943718400 bytes, more than the"), std::string::npos) << run.out;
  // Below 1 MiB means that the second run replaced the oversized file and did not merely skip it.
  EXPECT_LT(fs::file_size(tiles[0]), 1u << 20);
}

}  // namespace

}  // namespace volley
