// Nothing stored is lost: a settings file that cannot be read is left as it
// is and not written over, a second copy of the game does not undo the
// first one's progress, a newer game's file is not downgraded, and odd
// values are read as the settings say, with one warning naming the key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "flow/data_saver.h"
#include "platform/core/files.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/deadline.h"
#include "support/engine_fixture.h"
#include "util/a.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// Puts each warning on its own line for the failure messages.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Tests here put a file in place, run the game on it, and then check the values read, the warnings
// logged and what is left in the folder.
class StoreSafetyTest : public EngineTest {
 protected:
  std::string Settings() const { return Files::Combine(dataDir, "settings.json"); }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") out.push_back(e.value("message", ""));
    return out;
  }
  // True when a name in the data folder contains ".corrupt", which means that the settings file
  // was moved or copied aside.
  bool AnythingAside() const {
    for (const auto& e : fs::directory_iterator(dataDir))
      if (e.path().filename().string().find(".corrupt") != std::string::npos) return true;
    return false;
  }
  std::string Text(const std::string& path) const {
    std::string t;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; on failure the
    // path is printed and the test goes on.
    EXPECT_TRUE(Files::ReadText(path, t, nullptr, 64u << 20)) << path;
    return t;
  }
  // The order matters: the old run ends before the file is written, so it cannot save over it, and
  // the trace is cleared before the restart, so warnings given while opening the file are counted.
  // A failed ASSERT returns from Start only.
  void Start(const std::string& text) {
    engine.reset();
    ASSERT_TRUE(Files::WriteText(Settings(), text, false));
    Trace::ClearCaptured();
    Restart();
  }
};

struct Unreadable {
  const char* name;
  // Creates the obstacle at the path of settings.json, after the engine has been dropped.
  void (*make)(const std::string& path);
  const char* said;  // the OS's reason, in the warning
};
void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class UnreadableStoreTest : public StoreSafetyTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableStoreTest, RunsOnDefaultsWithoutSavingAndSaysWhyOnce) {
  const Unreadable& u = GetParam();
  engine.reset();
  u.make(Settings());
  // A pipe opened blocking would wait for a writer forever.
  Deadline deadline(20, std::string("a run on an unreadable store (") + u.name + ")");
  struct stat before {};
  // lstat looks at the entry itself. stat would follow the link and fail on the ASymlinkLoop case.
  ASSERT_EQ(::lstat(Settings().c_str(), &before), 0);
  Trace::ClearCaptured();
  Restart();
  // 1 is the default. The LargerThanAnyStore case holds Level 9, so reading 1 there shows that
  // nothing was taken from the file.
  EXPECT_EQ(A::GetData<int>(Data::Level), 1);
  A::SetData(Data::Level, 5);
  A::SetData(Data::Vibration, false);
  // Within the run the values hold; on disk nothing changed or moved.
  EXPECT_EQ(A::GetData<int>(Data::Level), 5);
  struct stat after {};
  ASSERT_EQ(::lstat(Settings().c_str(), &after), 0);
  // A file replaced by a rename would have the same name but another inode, so comparing the inode
  // catches a rewrite that leaves mode and size alike.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_FALSE(AnythingAside());
  std::vector<std::string> w = Warnings();
  // Opening the store and two attempts to save share a single warning.
  ASSERT_EQ(w.size(), 1u) << Join(w);
  EXPECT_NE(w[0].find(Settings()), std::string::npos) << w[0];
  EXPECT_NE(w[0].find(u.said), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("not be saved"), std::string::npos) << w[0];
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStoreTest,
    ::testing::Values(Unreadable{"AFolder", [](const std::string& p) { fs::create_directory(p); },
                                 "not a regular file"},
                      Unreadable{"APipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                                 "not a regular file"},
                      Unreadable{"ASymlinkLoop", [](const std::string& p) { fs::create_symlink(p, p); },
                                 "Too many levels of symbolic links"},
                      Unreadable{"LargerThanAnyStore",
                                 [](const std::string& p) {
                                   // The text is valid JSON with a normal Level entry, padded with
                                   // 17 * 1048576 = 17825792 characters, so its size is the only
                                   // reason to refuse it.
                                   std::string big =
                                       "{\"version\": 1, \"entries\": {\"Level\": {\"int\": 9}}, \"pad\": \"" +
                                       std::string(17u << 20, 'x') + "\"}";
                                   ASSERT_TRUE(Files::WriteText(p, big, false));
                                 },
                                 "bytes, more than the"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreSafetyTest, ASecondCopyOfTheGameReadsButDoesNotWrite) {
  // A lock taken blocking would leave the second copy waiting for the first.
  Deadline deadline(20, "two copies of the game on one data folder");
  // Puts 6 in the file; the second copy must read it and must not change it.
  A::SetData(Data::Level, 6);
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The second copy: it plays two levels while the first is paused.
    Store::Close();
    // The fork handed the child the parent's open store. It was closed just above so that this
    // call competes for the lock as a separately started game would.
    Store::Open(dataDir);
    // The fallback of 1 differs from the stored 6, so the byte sent back shows whether the file
    // was really read.
    int level = Store::GetInt("Level", 1);
    Store::SetInt("Level", 2);
    Store::SetInt("Level", 3);
    char c = static_cast<char>(level);
    _exit(::write(toParent[1], &c, 1) == 1 ? 0 : 1);
  }
  char seen = 0;
  // Waits for the child's byte, which is sent after both of its SetInt calls, so the file is
  // inspected only once the second copy has tried to write.
  ASSERT_EQ(::read(toParent[0], &seen, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, 6);
  // What the second copy did never reached the file.
  std::map<std::string, Store::Value> onDisk;
  std::string why;
  ASSERT_TRUE(Store::Parse(Text(Settings()), onDisk, why)) << why;
  EXPECT_EQ(std::get<int>(onDisk["Level"]), 6);
  // The first copy plays on and saves; a new run sees its progress.
  A::SetData(Data::Level, 7);
  // Reading right after SetData would only show the value in memory; the restart makes the 7 come
  // from the file.
  Restart();
  EXPECT_EQ(A::GetData<int>(Data::Level), 7);

  // With the first copy gone, the next one writes again.
  engine.reset();
  pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The parent dropped its engine before this fork, so there is no inherited store to close and
    // the lock is free.
    Store::Open(dataDir);
    Store::SetInt("Level", 8);
    // Closed explicitly because _exit runs no destructors.
    Store::Close();
    _exit(0);
  }
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  Restart();
  // The parent never set 8, so the value can only have come from the child's save.
  EXPECT_EQ(A::GetData<int>(Data::Level), 8);
  ::close(toChild[0]);
  ::close(toChild[1]);
  ::close(toParent[0]);
  ::close(toParent[1]);
}

TEST_F(StoreSafetyTest, ASecondCopySaysItRunsReadOnlyOnce) {
  Deadline deadline(20, "a second copy of the game");
  A::SetData(Data::Level, 4);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Store::Close();
    // The child also inherits the parent's captured log; clearing it leaves only its own warnings
    // to count.
    Trace::ClearCaptured();
    Store::Open(dataDir);
    // Two separate saves are refused, to show that the warning is not repeated for each.
    Store::SetInt("Level", 1);
    Store::SetInt("Vibration", 0);
    int warned = 0, readOnly = 0;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") {
        warned++;
        readOnly += e.value("message", "").find("read-only") != std::string::npos;
      }
    // Packs both counts into one byte: a single warning that contains "read-only" gives 1 * 10 + 1
    // = 11.
    char c = static_cast<char>(warned * 10 + readOnly);
    _exit(::write(fds[1], &c, 1) == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(c, 11) << "warnings*10 + read-only ones";
  ::close(fds[0]);
  ::close(fds[1]);
  // The child's SetInt changed only its own memory, so this process still reads 4.
  EXPECT_EQ(Store::GetInt("Level"), 4);
}

TEST_F(StoreSafetyTest, ANewerGamesFileIsReadButNotDowngraded) {
  // Besides the higher version, the file holds an entry of an unknown kind and an unknown
  // top-level field, both of which a rewrite could lose.
  const std::string newer =
      "{\"version\": 3, \"entries\": {\"Level\": {\"int\": 6}, \"Skin\": {\"colour\": \"red\"}}, "
      "\"cloud\": {\"id\": 42}}\n";
  Start(newer);
  EXPECT_EQ(A::GetData<int>(Data::Level), 6);
  A::SetData(Data::Level, 7);
  // Compared as raw text, so even a rewrite that kept the same values but changed the spacing
  // would fail.
  EXPECT_EQ(Text(Settings()), newer);
  EXPECT_FALSE(AnythingAside());
  std::vector<std::string> w = Warnings();
  // One warning covers both the opening and the refused save, and the unknown Skin entry adds none
  // of its own.
  ASSERT_EQ(w.size(), 1u) << Join(w);
  EXPECT_NE(w[0].find("version 3 is newer"), std::string::npos) << w[0];
}

TEST_F(StoreSafetyTest, UnknownTopLevelFieldsAreWrittenBack) {
  Start("{\"version\": 1, \"entries\": {\"Level\": {\"int\": 6}}, \"cloud\": {\"id\": [1, 2]}}\n");
  A::SetData(Data::Level, 7);
  Json saved = Json::parse(Text(Settings()));
  // Compared as parsed JSON, so the save may lay out the file differently as long as the field's
  // content survives.
  EXPECT_EQ(saved["cloud"], Json::parse("{\"id\": [1, 2]}"));
  EXPECT_EQ(saved["version"], 1);
  EXPECT_EQ(saved["entries"]["Level"]["int"], 7);
}

struct Odd {
  const char* name;
  // Placed as it stands after "entries":, which lets a case close that object and go on with
  // further fields.
  const char* entries;
  int level;            // what GetData<int>(Level) reads
  bool vibration;       // and GetData<bool>(Vibration)
  const char* warning;  // the one warning, "" for none
};
void PrintTo(const Odd& o, std::ostream* os) { *os << o.name; }

class OddValueTest : public StoreSafetyTest, public ::testing::WithParamInterface<Odd> {};

TEST_P(OddValueTest, ReadsAsTheSettingsSayAndWarnsOnceNamingTheKey) {
  const Odd& o = GetParam();
  Start(std::string("{\"version\": 1, \"entries\": ") + o.entries + "}\n");
  // Each key is read three times, so a warning given on every read would show up as more than one.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(A::GetData<int>(Data::Level), o.level);
    EXPECT_EQ(A::GetData<bool>(Data::Vibration), o.vibration);
  }
  std::vector<std::string> w = Warnings();
  if (!*o.warning) {
    EXPECT_TRUE(w.empty()) << Join(w);
    return;
  }
  ASSERT_EQ(w.size(), 1u) << Join(w);
  EXPECT_NE(w[0].find(o.warning), std::string::npos) << w[0];
  EXPECT_FALSE(AnythingAside());
}

// A value of the wrong kind is not converted: text "7" and float 7.0 both read as the default 1,
// and text "0" leaves Vibration on. When something is given twice, the last one wins: LevelTwice
// reads 9, not 3. In EntriesTwice the second object replaces the first as a whole, so Level 3 is
// lost and reads 1, while Vibration 0 reads false.
INSTANTIATE_TEST_SUITE_P(
    Values, OddValueTest,
    ::testing::Values(Odd{"Plain", "{\"Level\": {\"int\": 4}}", 4, true, ""},
                      Odd{"LevelAsText", "{\"Level\": {\"text\": \"7\"}}", 1, true, "'Level' is stored as a text"},
                      Odd{"LevelAsFloat", "{\"Level\": {\"float\": 7.0}}", 1, true, "'Level' is stored as a float"},
                      Odd{"VibrationAsText", "{\"Vibration\": {\"text\": \"0\"}}", 1, true,
                          "'Vibration' is stored as a text"},
                      Odd{"LevelTwice", "{\"Level\": {\"int\": 3}, \"Level\": {\"int\": 9}}", 9, true,
                          "entry 'Level' is given more than once"},
                      Odd{"EntriesTwice", "{\"Level\": {\"int\": 3}}, \"entries\": {\"Vibration\": {\"int\": 0}}", 1,
                          false, "field 'entries' is given more than once"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFolder {
  const char* name;
  // Returns a path where no folder can be made because a regular file is in the way.
  std::string (*make)(const std::string& base);  // the data folder to use
};
void PrintTo(const BadFolder& b, std::ostream* os) { *os << b.name; }

// Does not use EngineTest, because the test has to build its own Engine on the bad folder.
class BadDataFolderTest : public ::testing::TestWithParam<BadFolder> {};

TEST_P(BadDataFolderTest, SaysSoOnceAtStart) {
  std::string base = MakeTempDir("bad-folder");
  std::string folder = GetParam().make(base);
  Trace::ClearCaptured();
  // Capture is switched on before the Engine is built, since the warning is expected at start.
  Trace::CaptureToMemory(true);
  EngineOptions o;
  o.dataDir = folder;
  o.contentDir = ShippedContentPath();
  o.echoLog = false;
  {
    // The inner block ends the engine before the warnings are counted, so a second one given at
    // shutdown would be noticed too.
    Engine engine(o);
    // Sets levels 2, 3, 4 and 5. All four are kept in memory, so 5 is read back, and none of the
    // failed saves may add a warning.
    for (int i = 0; i < 4; i++) A::SetData(Data::Level, i + 2);
    EXPECT_EQ(A::GetData<int>(Data::Level), 5);
  }
  int warned = 0, named = 0;
  for (const Json& e : TraceEvents("log"))
    if (e.value("level", "") == "warning") {
      warned++;
      named += e.value("message", "").find("data folder " + folder) != std::string::npos;
    }
  // Both counts being 1 means that there was a single warning and that it named the folder.
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(named, 1);
  // Capture is a process-wide setting, so it is turned off again for the tests that follow.
  Trace::CaptureToMemory(false);
  std::error_code ec;
  // With an error_code a failed cleanup does not throw and so does not fail the test.
  fs::remove_all(base, ec);
}

INSTANTIATE_TEST_SUITE_P(Folders, BadDataFolderTest,
                         ::testing::Values(BadFolder{"AFile",
                                                     [](const std::string& base) {
                                                       // The file stands at the data folder's own path.
                                                       std::string f = base + "/volley";
                                                       Files::WriteText(f, "not a folder", false);
                                                       return f;
                                                     }},
                                           BadFolder{"UnderAFile",
                                                     [](const std::string& base) {
                                                       // Here the parent of the data folder is a file, so
                                                       // the folder cannot be created beneath it.
                                                       Files::WriteText(base + "/file", "x", false);
                                                       return base + "/file/volley";
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
