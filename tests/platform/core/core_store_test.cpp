/*
 * Checks that saved values and plain files survive restarts, competing writers and damage. Most
 * tests run on the engine fixture: they work inside its dataDir and call Restart() between a write
 * and a read, so the value read back must have come from disk. Two tests fork, and the child
 * leaves by _exit so that it does not run the test runner's own shutdown; the parent reaps it with
 * waitpid before judging the files. The parsing test works on text alone and needs no fixture.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/store.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

using StoreTest = EngineTest;

TEST_F(StoreTest, ValuesSurviveARestartWithTheirKinds) {
  Store::SetInt("Level", 7);
  Store::SetFloat("Volume", 0.5f);
  Store::SetString("Name", "archer");
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 7);
  EXPECT_FLOAT_EQ(Store::GetFloat("Volume", 0), 0.5f);
  EXPECT_EQ(Store::GetString("Name", ""), "archer");
  EXPECT_EQ(Store::GetInt("Missing", 42), 42);
  // A key read as another kind gives the caller's default.
  EXPECT_EQ(Store::GetInt("Name", 3), 3);
}

// Matches ".tmp" anywhere in the name, not just at the end, because a process id and a number
// follow it. Subfolders are not searched.
std::vector<std::string> TemporariesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

TEST_F(StoreTest, WritesLeaveNoTemporaryFileBehind) {
  Store::SetInt("Level", 2);
  EXPECT_TRUE(Files::FileExists(Store::FilePath()));
  EXPECT_TRUE(TemporariesIn(dataDir).empty());
}

TEST_F(StoreTest, TwoProcessesSavingOneFileNeverMixTheirCopies) {
  const std::string path = dataDir + "/shared.json";
  // The two texts differ in length as well as in letter, so a half-written file, or the head of
  // one copy with the tail of the other, equals neither.
  const std::string a(200000, 'a'), b(120000, 'b');
  ASSERT_TRUE(Files::WriteText(path, a, true));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0; i < 500; i++) Files::WriteText(path, b, true);
    ::_exit(0);
  }
  int mixed = 0, reads = 0;
  for (int i = 0; i < 500; i++) {
    Files::WriteText(path, a, true);
    std::string got;
    // A failed read counts neither as a read nor as mixed; the reads total in the message below
    // shows how many comparisons were made.
    if (Files::ReadText(path, got)) {
      reads++;
      if (got != a && got != b) mixed++;
    }
  }
  int status = 0;
  // The child must have ended before the folder is searched, since a writer still at work may
  // rightly own a temporary.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads, some were neither copy";
  EXPECT_TRUE(TemporariesIn(dataDir).empty());
}

TEST_F(StoreTest, AWriteClearsTemporariesOfProcessesThatAreGone) {
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // Once the child is reaped its id no longer names a process, so a temporary carrying that id has
  // no living writer.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string path = dataDir + "/settings.json";
  const std::string dead = path + ".tmp." + std::to_string(gone) + ".0";
  const std::string alive = path + ".tmp." + std::to_string(::getppid()) + ".0";  // still running
  // Carries the dead id too, but for another target, so it is spared only if the clearing also
  // compares the file name.
  const std::string other = dataDir + "/other.json.tmp." + std::to_string(gone) + ".0";
  for (const std::string& f : {dead, alive, other}) ASSERT_TRUE(Files::WriteText(f, "{", false));
  ASSERT_TRUE(Files::WriteText(path, "{}", true));
  EXPECT_FALSE(Files::FileExists(dead));
  EXPECT_TRUE(Files::FileExists(alive)) << "a live process may still be writing it";
  EXPECT_TRUE(Files::FileExists(other)) << "another file's";
}

TEST_F(StoreTest, ADamagedStoreIsKeptAsideAndTheGameStartsOnDefaults) {
  Store::SetInt("Level", 9);
  std::string path = Store::FilePath();
  // The text breaks off after the key's colon, so it is not valid JSON. Level was saved as 9, and
  // getting the default 1 after the restart shows that nothing of the old value was used.
  Files::WriteText(path, "{\"entries\": {\"Level\": ", false);
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 1);
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dataDir))
    if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) {
      aside++;
      std::string text;
      Files::ReadText(e.path().string(), text);
      EXPECT_EQ(text, "{\"entries\": {\"Level\": ");
    }
  EXPECT_EQ(aside, 1);
  // The next write makes a fresh store; the damaged one stays where it was put.
  Store::SetInt("Level", 3);
  Restart();
  EXPECT_EQ(Store::GetInt("Level", 1), 3);
}

TEST_F(StoreTest, ReadTextGivesEveryByteOrFails) {
  std::string big(9000, 'x');
  // 7 and 256 share no factor, so the 1286 positions written run through every byte value; zero
  // comes at 0, 1792, 3584 and so on. A read that stopped at a zero byte would give a shorter
  // text.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 256);  // zero bytes too
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"short", "{\"a\": 1}\n"}, {"big", big}};
  for (const Case& c : cases) {
    std::string path = dataDir + "/" + c.name;
    ASSERT_TRUE(Files::WriteText(path, c.bytes, false));
    // Starting from other text makes the empty file a real case: success must replace the old
    // text, not leave it.
    std::string got = "stale";
    EXPECT_TRUE(Files::ReadText(path, got)) << c.name;
    EXPECT_EQ(got, c.bytes) << c.name;
  }
  std::string got = "kept";
  EXPECT_FALSE(Files::ReadText(dataDir + "/missing", got));
  EXPECT_FALSE(Files::ReadText(dataDir, got)) << "a folder is not a file";
  EXPECT_EQ(got, "kept") << "a failed read leaves the caller's text alone";
  // Files that do not know their size ahead are read to the end.
  EXPECT_TRUE(Files::ReadText("/proc/self/status", got));
  EXPECT_NE(got.find("Name:"), std::string::npos);
}

TEST(StoreParse, RejectsWhatIsNotAStore) {
  std::map<std::string, Store::Value> out;
  std::string why;
  // Each text fails at a different depth: no JSON, the wrong outermost kind, entries that are no
  // object, a value of the wrong kind, a number too large for a 32-bit int, and an entry without
  // its kind.
  for (const char* bad : {"", "[]", "{\"entries\": 3}", "{\"entries\": {\"a\": {\"int\": \"x\"}}}",
                          "{\"entries\": {\"a\": {\"int\": 99999999999}}}", "{\"entries\": {\"a\": 1}}"}) {
    EXPECT_FALSE(Store::Parse(bad, out, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  EXPECT_TRUE(Store::Parse(Store::Serialize({{"a", 1}, {"b", 2.5f}, {"c", std::string("x")}}), out, why));
  EXPECT_EQ(std::get<int>(out["a"]), 1);
}

}  // namespace

}  // namespace volley
