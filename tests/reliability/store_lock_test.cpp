// Only one run writes a data folder, whatever is done to the lock file;
// a run that cannot lock says so and writes nothing; progress on disk never
// goes down; a data folder deleted under a running game stays deleted until
// the next win; a value replaced by one of another kind is kept in a copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flow/data.h"
#include "platform/core/files.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "platform/services/analytics_client.h"
#include "support/engine_fixture.h"
#include "util/a.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// Tests built on this fixture compare three views of a run: the values the game reads back, the
// entries parsed straight from settings.json, and the warnings captured in the trace.
// InAnotherCopy adds a second process, so that locking is tested between real processes.
class StoreLockTest : public EngineTest {
 protected:
  std::string Settings() const { return Files::Combine(dataDir, "settings.json"); }
  std::string LockPath() const { return Files::Combine(dataDir, "settings.json.lock"); }
  // Counts cover what was logged since the last Trace::ClearCaptured(), so a test clears just
  // before the action it measures.
  static std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") out.push_back(e.value("message", ""));
    return out;
  }
  // Reads and parses the file itself instead of asking A or Store, because those can hold values
  // that were never saved. The checks are EXPECT, as ASSERT cannot be used in a function that
  // returns a value.
  std::map<std::string, Store::Value> OnDisk() const {
    std::map<std::string, Store::Value> out;
    std::string text, why;
    EXPECT_TRUE(Files::ReadText(Settings(), text)) << Settings();
    EXPECT_TRUE(Store::Parse(text, out, why)) << why;
    return out;
  }
  int LevelOnDisk() const {
    auto entries = OnDisk();
    auto it = entries.find("Level");
    // Testing the kind first keeps std::get from throwing on a Level stored as text or float; such
    // an entry, or a missing one, gives -1.
    return it != entries.end() && std::holds_alternative<int>(it->second) ? std::get<int>(it->second) : -1;
  }
  std::vector<std::string> Aside() const {
    std::vector<std::string> out;
    // rfind with position 0 matches only names that begin with the prefix, so settings.json and
    // settings.json.lock are not counted.
    for (const auto& e : fs::directory_iterator(dataDir))
      if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  // Runs `body` as another copy of the game in a child process and returns
  // what it wrote into the pipe, one byte.
  static int InAnotherCopy(const std::function<int()>& body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The child starts with a copy of this process's memory, an open store included. A body forked
    // while a store is open therefore calls Store::Close() and opens it again: a flock taken by
    // the parent is shared by inherited descriptors, and only a newly opened one competes for it.
    pid_t pid = ::fork();
    if (pid == 0) {
      // The result must fit in a char, so bodies pack what they found into a small number such as
      // 11.
      char c = static_cast<char>(body());
      // _exit skips destructors and exit handlers, so the child does not tear down the fixture it
      // shares with the parent. A failed EXPECT in the child would not count in the parent's
      // result either, which is why findings travel through the pipe.
      _exit(::write(fds[1], &c, 1) == 1 ? 0 : 1);
    }
    char c = -1;
    // The read waits for the child's byte, which is written after body() has finished, so the
    // caller can inspect the disk as soon as this function returns.
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return c;
  }
};

// Something at the lock's path that is not a lock file this run may use.
struct NoLock {
  const char* name;
  // A plain function pointer is enough since the lambdas below capture nothing. The link cases
  // point at `victim` or at a name beside it; the others ignore it.
  void (*make)(const std::string& lock, const std::string& victim);
  // The reason expected right after "cannot be locked (" in the warning.
  const char* said;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const NoLock& n, std::ostream* os) { *os << n.name; }

class LockRefusedTest : public StoreLockTest, public ::testing::WithParamInterface<NoLock> {};

TEST_P(LockRefusedTest, RunsReadOnlySayingWhyAndWritesNothing) {
  const NoLock& n = GetParam();
  // The engine goes first, so that the odd path is already in place when Restart() opens the
  // store.
  engine.reset();
  // The victim lies in a folder of its own, so a change to it can only come from following the
  // link.
  std::string victim = MakeTempDir("victim") + "/victim.txt";
  ASSERT_TRUE(Files::WriteText(victim, "keep me\n", false));
  // Clears the path, since a folder, link or pipe cannot be created where a file already stands.
  fs::remove(LockPath());
  n.make(LockPath(), victim);
  Trace::ClearCaptured();
  Restart();
  A::SetData(Data::Level, 5);
  A::SetData(Data::Vibration, false);
  // Refused saves do not cost the player the session: the value still reads back as 5 within this
  // run.
  EXPECT_EQ(A::GetData<int>(Data::Level), 5);
  EXPECT_FALSE(fs::exists(Settings()));
  std::string v;
  ASSERT_TRUE(Files::ReadText(victim, v));
  EXPECT_EQ(v, "keep me\n");
  // This is the target of the ALinkToNothing case. Opening the dangling link with O_CREAT would
  // have created it.
  EXPECT_FALSE(fs::exists(victim + ".new"));
  std::vector<std::string> w = Warnings();
  // Two values were set and neither was saved, yet the refusal is reported once for the run.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(LockPath() + ": cannot be locked (" + n.said), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("read-only"), std::string::npos) << w[0];
}

// The last argument names each case, giving for example
// Paths/LockRefusedTest.RunsReadOnlySayingWhyAndWritesNothing/AFolder. GoogleTest needs these
// names to be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, LockRefusedTest,
    ::testing::Values(
        NoLock{"AFolder", [](const std::string& l, const std::string&) { fs::create_directory(l); }, "Is a directory"},
        NoLock{"ALinkToAFile", [](const std::string& l, const std::string& victim) { fs::create_symlink(victim, l); },
               "it is a symbolic link"},
        NoLock{"ALinkToNothing",
               [](const std::string& l, const std::string& victim) { fs::create_symlink(victim + ".new", l); },
               "it is a symbolic link"},
        NoLock{"APipe", [](const std::string& l, const std::string&) { ::mkfifo(l.c_str(), 0644); },
               "it is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// What is done to the lock while the first copy runs, before a second starts.
struct Tamper {
  const char* name;
  // Runs in the first copy's process while its store is open.
  void (*apply)(const std::string& lock);
};
void PrintTo(const Tamper& t, std::ostream* os) { *os << t.name; }

class SecondCopyTest : public StoreLockTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(SecondCopyTest, StaysReadOnlyWhateverIsDoneToTheLockFile) {
  A::SetData(Data::Level, 6);
  // On POSIX systems a deleted file keeps its lock while it is open, but a new file made at the
  // same path is a different one with no lock. Exclusion that rested on this path alone would let
  // the second copy in after the Deleted case.
  GetParam().apply(LockPath());
  int said = InAnotherCopy([&] {
    Store::Close();
    Trace::ClearCaptured();
    Store::Open(dataDir);
    Store::SetInt("Level", 7);
    Store::SetInt("Vibration", 0);
    int readOnly = 0;
    for (const std::string& w : Warnings()) readOnly += w.find("another copy") != std::string::npos;
    // One warning that names another copy gives 1 * 10 + 1 = 11. A warning for another reason
    // would give 10, and one warning for each of the two refused saves at least 20.
    return static_cast<int>(Warnings().size()) * 10 + readOnly;
  });
  EXPECT_EQ(said, 11) << "warnings*10 + those naming another copy";
  EXPECT_EQ(LevelOnDisk(), 6);
  // The first copy still saves.
  A::SetData(Data::Level, 8);
  // Saving goes on even in the case where a folder now stands at the lock's path.
  EXPECT_EQ(LevelOnDisk(), 8);
}

INSTANTIATE_TEST_SUITE_P(Lock, SecondCopyTest,
                         ::testing::Values(Tamper{"Untouched", [](const std::string&) {}},
                                           Tamper{"Deleted", [](const std::string& l) { fs::remove(l); }},
                                           Tamper{"ReplacedByAFolder",
                                                  [](const std::string& l) {
                                                    fs::remove(l);
                                                    fs::create_directory(l);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreLockTest, AnOlderGameHoldingOnlyTheLockFileKeepsThisOneReadOnly) {
  engine.reset();
  int older = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(older, 0);
  // LOCK_NB makes this fail at once instead of waiting if something still holds the lock, for
  // example an engine that was not fully gone.
  ASSERT_EQ(::flock(older, LOCK_EX | LOCK_NB), 0);
  // No Store::Close() is needed in the body, as the engine was dropped before the fork.
  int said = InAnotherCopy([&] {
    Trace::ClearCaptured();
    Store::Open(dataDir);
    Store::SetInt("Level", 3);
    return static_cast<int>(Warnings().size()) * 10 + (fs::exists(Settings()) ? 1 : 0);
  });
  ::close(older);
  EXPECT_EQ(said, 10) << "warnings*10 + 1 if a file was written";
  // With the child ended and `older` closed the lock is free again, so the fixture gets back a
  // running engine.
  Restart();
}

TEST_F(StoreLockTest, ASaveNeverWritesALowerLevelThanTheFileHolds) {
  A::SetData(Data::Level, 9);
  // Another writer (a copy that got past an older lock, or a hand edit) raised it meanwhile.
  std::string text;
  ASSERT_TRUE(Files::ReadText(Settings(), text));
  // Replaces the first 9 in the file, so the text before the Level value must contain no other 9.
  // If there were none at all, replace would throw.
  text.replace(text.find("9"), 1, "13");
  ASSERT_TRUE(Files::WriteText(Settings(), text, true));
  Trace::ClearCaptured();
  // Saving an unrelated key is enough to meet the raised level: the file keeps 13, and the run
  // takes over 13 in place of its own 9.
  A::SetData(Data::Vibration, false);
  EXPECT_EQ(LevelOnDisk(), 13);
  EXPECT_EQ(A::GetData<int>(Data::Level), 13);
  // This run's win from level 9 does not bring the file down either.
  A::SetData(Data::Level, 10);
  EXPECT_EQ(LevelOnDisk(), 13);
  A::SetData(Data::Level, 14);
  EXPECT_EQ(LevelOnDisk(), 14);
  std::vector<std::string> w = Warnings();
  // The later attempt to store 10 is held back without a second warning.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("holds 'Level' 13, higher than this run's 9"), std::string::npos) << w[0];
  // Keys that may go down still do.
  A::SetData(Data::Vibration, true);
  // Booleans are stored as whole numbers: the earlier false was 0 and true is 1.
  EXPECT_EQ(std::get<int>(OnDisk()["Vibration"]), 1);
}

// The data folder is deleted while the game runs; `after` may put a new
// one in its place, as another run would.
struct Reset {
  const char* name;
  void (*after)(const std::string& dir);
  // 14 where the win writes a fresh file, 20 where the new folder already holds a higher level
  // that must not go down.
  int levelAfterWin;
};
void PrintTo(const Reset& r, std::ostream* os) { *os << r.name; }

class DeletedFolderTest : public StoreLockTest, public ::testing::WithParamInterface<Reset> {};

TEST_P(DeletedFolderTest, StaysDeletedUntilTheNextWinAndIsSaidOnce) {
  const Reset& r = GetParam();
  A::SetData(Data::Level, 13);
  fs::remove_all(dataDir);
  r.after(dataDir);
  // A missing folder gives "(none)", which sets it apart from an existing but empty one. The
  // error_code overload keeps the iterator from throwing when the folder is gone.
  auto listing = [&] {
    std::string names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dataDir, ec)) names += e.path().filename().string() + " ";
    return fs::exists(dataDir) ? names : "(none)";
  };
  std::string before = listing();
  std::string settingsBefore;
  // The result is not checked because in the Deleted case there is no file to read; what matters
  // is that this text equals the one read after the calls below.
  Files::ReadText(Settings(), settingsBefore);
  Trace::ClearCaptured();
  // None of these four calls raises the level, so neither settings nor analytics may bring the
  // folder back or touch the new one.
  A::SetData(Data::Vibration, false);
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Fail, "13");
  A::SetData(Data::FirstLaunch, false);
  AnalyticsClient::NewProgressionEvent(ProgressionStatus::Start, "13");
  EXPECT_EQ(listing(), before);
  std::string settingsNow;
  Files::ReadText(Settings(), settingsNow);
  EXPECT_EQ(settingsNow, settingsBefore);
  std::vector<std::string> w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(dataDir + ": the data folder was deleted while the game ran"), std::string::npos) << w[0];

  // Going from 13 to 14 is the win that lets the run write again.
  A::SetData(Data::Level, 14);
  EXPECT_EQ(LevelOnDisk(), r.levelAfterWin);
  // Vibration was switched off while the folder was gone; the value was held in memory and reaches
  // the disk together with the win.
  EXPECT_EQ(std::get<int>(OnDisk()["Vibration"]), 0);
  w = Warnings();
  // The trace was not cleared, so the deletion warning is still counted. The second one appears
  // only where the file holds 20 against this run's 14.
  ASSERT_EQ(w.size(), r.levelAfterWin > 14 ? 2u : 1u);
  if (w.size() > 1) {
    EXPECT_NE(w[1].find("holds 'Level' 20, higher than this run's 14"), std::string::npos) << w[1];
  }
  // The folder made again is locked again.
  EXPECT_EQ(InAnotherCopy([&] {
              Store::Close();
              Store::Open(dataDir);
              Store::SetInt("Level", 2);
              return 0;
            }),
            0);
  EXPECT_EQ(LevelOnDisk(), r.levelAfterWin);
}

INSTANTIATE_TEST_SUITE_P(Folders, DeletedFolderTest,
                         ::testing::Values(Reset{"Deleted", [](const std::string&) {}, 14},
                                           Reset{"MadeAgainByAnotherRun",
                                                 [](const std::string& dir) {
                                                   fs::create_directories(dir);
                                                   // The file gives no version, and its Level is still
                                                   // expected to be honoured.
                                                   Files::WriteText(dir + "/settings.json",
                                                                    "{\"entries\": {\"Level\": {\"int\": 20}}}\n",
                                                                    false);
                                                 },
                                                 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored value of another kind than the game's is never overwritten
// without a copy of the file as it was.
struct WrongKind {
  const char* name;
  // A JSON object, placed as it stands after "entries": in the file.
  const char* entries;
  Data key;
  const char* said;
};
void PrintTo(const WrongKind& k, std::ostream* os) { *os << k.name; }

class WrongKindTest : public StoreLockTest, public ::testing::WithParamInterface<WrongKind> {};

TEST_P(WrongKindTest, IsKeptInACopyBeforeItIsOverwritten) {
  const WrongKind& k = GetParam();
  engine.reset();
  std::string text = std::string("{\"version\": 1, \"entries\": ") + k.entries + "}\n";
  ASSERT_TRUE(Files::WriteText(Settings(), text, false));
  Restart();
  // Opening the store makes no copy; one is due only when the value is about to be overwritten.
  EXPECT_TRUE(Aside().empty());
  Trace::ClearCaptured();
  A::SetData(k.key, 2);
  // The first write replaces the odd entry with a whole number, so this second one finds the right
  // kind and must add neither a copy nor a warning.
  A::SetData(k.key, 3);
  std::vector<std::string> aside = Aside();
  ASSERT_EQ(aside.size(), 1u);
  std::string kept;
  ASSERT_TRUE(Files::ReadText(aside[0], kept));
  // The copy must match the old file byte for byte, not just hold the same values.
  EXPECT_EQ(kept, text);
  // A level stored as another kind does not count as progress to protect: 3 is written even over
  // the 7.5 of LevelAsFloat.
  EXPECT_EQ(std::get<int>(OnDisk()[DataKey(k.key)]), 3);
  std::vector<std::string> w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(k.said), std::string::npos) << w[0];
  // The warning gives the copy's full path, so the player can find the old value.
  EXPECT_NE(w[0].find(aside[0]), std::string::npos) << w[0];
}

INSTANTIATE_TEST_SUITE_P(Values, WrongKindTest,
                         ::testing::Values(WrongKind{"LevelAsText", "{\"Level\": {\"text\": \"7\"}}", Data::Level,
                                                     "'Level' was stored as a text and is now written as a whole"},
                                           WrongKind{"LevelAsFloat", "{\"Level\": {\"float\": 7.5}}", Data::Level,
                                                     "'Level' was stored as a float"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
