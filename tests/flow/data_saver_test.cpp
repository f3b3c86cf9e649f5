/*
 * Saves a small JSON record to a text file under the data folder, then loads, replaces and deletes
 * it, checking both the results and the warnings raised on the way. Progress is the record; its
 * two conversion functions carry it to and from the file. The fixture supplies the folder, reads
 * the raw file, and runs permission cases in a child process. A missing record gives an empty
 * result silently, a refused file operation warns, and broken text or a folder that cannot be made
 * throws.
 */
#include "flow/data_saver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "flow_fixture.h"
#include "platform/core/files.h"
#include "platform/core/trace.h"

namespace volley {

namespace {

struct Progress {
  int level = 0;
  float best = 0;
  std::string name;
  std::vector<int> stars;
  bool operator==(const Progress&) const = default;
};
// The JSON library finds this pair by argument-dependent lookup, so both must stay in the
// namespace of Progress. The keys must match between them: at() throws on a key that is absent.
void to_json(Json& j, const Progress& p) {
  j = Json{{"level", p.level}, {"best", p.best}, {"name", p.name}, {"stars", p.stars}};
}
void from_json(const Json& j, Progress& p) {
  j.at("level").get_to(p.level);
  j.at("best").get_to(p.best);
  j.at("name").get_to(p.name);
  j.at("stars").get_to(p.stars);
}

class DataSaverTest : public FlowTest {
 protected:
  std::string DataFolder() const { return Files::Combine(dataDir, "data"); }
  std::string Read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(Files::ReadText(path, text)) << path;
    return text;
  }
  // Runs `body` in a child without root's power over file modes; its exit
  // code is the test's verdict.
  template <class F>
  void AsUnprivileged(F body) {
    // The child works on a copy of memory, so warnings it captures and expectations it fails never
    // reach the parent. That is why the body answers with a number, a different one for each
    // failed check.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first, since a process that has given up root may no longer change it. 99
      // stays clear of the bodies' own codes.
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
};

TEST_F(DataSaverTest, RoundTripWritesPrettyAsciiUnderData) {
  Progress p{7, 12.5f, "Gr\xc3\xbcn \xe2\x98\x85", {3, 1, 2}};
  ASSERT_FALSE(Files::DirectoryExists(DataFolder()));
  DataSaver::saveData(p, "progress");
  std::string path = Files::Combine(DataFolder(), "progress.txt");
  EXPECT_EQ(DataSaver::FilePath("progress"), path);
  std::string text = Read(path);
  // Read as unsigned, because with a signed char a byte of 128 or more would turn negative and
  // pass.
  for (unsigned char c : text) ASSERT_LT(c, 128u) << text;
  EXPECT_NE(text.find("\n    \"level\": 7"), std::string::npos) << text;
  EXPECT_NE(text.find("\\u2605"), std::string::npos) << text;
  std::optional<Progress> back = DataSaver::loadData<Progress>("progress");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(DataSaverTest, ASecondSaveReplacesTheFile) {
  DataSaver::saveData(Progress{1, 0, "a long name that makes a long file", {1, 2, 3, 4, 5, 6}}, "p");
  DataSaver::saveData(Progress{2, 0, "b", {}}, "p");
  Progress q = *DataSaver::loadData<Progress>("p");
  EXPECT_EQ(q, (Progress{2, 0, "b", {}}));
  // The second record is shorter, so any tail left from the first would show here.
  EXPECT_EQ(Read(DataSaver::FilePath("p")), Json(q).dump(4, ' ', true));
}

// A save replaces the file whole: a reader that opened the old record goes
// on reading all of it, never a mix of the two.
TEST_F(DataSaverTest, ASaveReplacesTheFileRatherThanWritingIntoIt) {
  const Progress old{1, 0, "a long name that makes a long file", {1, 2, 3, 4, 5, 6}};
  DataSaver::saveData(old, "p");
  const std::string path = DataSaver::FilePath("p");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string oldText = Read(path);
  int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  DataSaver::saveData(Progress{2, 0, "b", {}}, "p");
  // The 16 spare bytes let a file that grew show up as a longer text instead of being cut to the
  // expected length.
  std::string seen(oldText.size() + 16, '\0');
  ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_GE(n, 0);
  seen.resize(static_cast<size_t>(n));
  EXPECT_EQ(seen, oldText) << "the open file was written into";
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The reader stayed open during the save, which kept the old inode in use, so its number could
  // not be given to the new file.
  EXPECT_NE(after.st_ino, before.st_ino) << "the record was rewritten in place";
}

TEST_F(DataSaverTest, MissingFilesGiveNoRecordAndNoWarning) {
  EXPECT_FALSE(DataSaver::loadData<Progress>("never"));  // no data folder
  EXPECT_FALSE(DataSaver::deleteData("never"));
  DataSaver::saveData(Progress{}, "other");
  EXPECT_FALSE(DataSaver::loadData<Progress>("never"));  // folder, no file
  EXPECT_FALSE(DataSaver::deleteData("never"));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(DataSaverTest, DeleteRemovesTheRecord) {
  DataSaver::saveData(Progress{3, 1, "x", {}}, "gone");
  EXPECT_TRUE(DataSaver::deleteData("gone"));
  EXPECT_FALSE(Files::FileExists(DataSaver::FilePath("gone")));
  EXPECT_FALSE(DataSaver::loadData<Progress>("gone"));
  // False means only that nothing was removed; a refused delete also returns it, but with a
  // warning.
  EXPECT_FALSE(DataSaver::deleteData("gone"));
}

TEST_F(DataSaverTest, TextThatIsNotTheRecordThrows) {
  Files::CreateDirectories(DataFolder());
  ASSERT_TRUE(Files::WriteText(DataSaver::FilePath("bad"), "{ \"level\": ", false));
  EXPECT_THROW(DataSaver::loadData<Progress>("bad"), Json::exception);
}

TEST_F(DataSaverTest, AFolderThatCannotBeMadeReachesTheCaller) {
  // A file where the data folder belongs.
  ASSERT_TRUE(Files::WriteText(DataFolder(), "not a folder", false));
  EXPECT_THROW(DataSaver::saveData(Progress{}, "p"), std::runtime_error);
  EXPECT_FALSE(DataSaver::loadData<Progress>("p"));
  EXPECT_FALSE(DataSaver::deleteData("p"));
}

TEST_F(DataSaverTest, AnUnreadableFileWarnsTwiceWithBackslashes) {
  DataSaver::saveData(Progress{}, "locked");
  std::string path = DataSaver::FilePath("locked");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  AsUnprivileged([&] {
    Trace::ClearCaptured();
    if (DataSaver::loadData<Progress>("locked")) return 1;
    auto w = Warnings();
    std::string shown = path;
    for (char& c : shown)
      if (c == '/') c = '\\';
    if (w.size() != 2) return 2;
    if (w[0] != "Failed To Load Data from: " + shown) return 3;
    if (w[1] != "Error: Permission denied") return 4;
    return 0;
  });
}

TEST_F(DataSaverTest, FailedDeleteAndWriteWarn) {
  DataSaver::saveData(Progress{}, "kept");
  // Removing or creating an entry needs write permission on the folder, not on the file, so 0555
  // blocks both while reading still works.
  ASSERT_EQ(::chmod(DataFolder().c_str(), 0555), 0);
  AsUnprivileged([&] {
    Trace::ClearCaptured();
    if (DataSaver::deleteData("kept")) return 1;
    auto w = Warnings();
    if (w.size() != 1 || w[0] != "Failed To Delete Data: Permission denied") return 2;
    Trace::ClearCaptured();
    DataSaver::saveData(Progress{9, 0, "", {}}, "kept");
    w = Warnings();
    // "Error: " is 7 characters, so a longer warning must carry a reason.
    if (w.size() != 1 || w[0].rfind("Error: ", 0) != 0 || w[0].size() <= 7) return 3;
    return 0;
  });
  ::chmod(DataFolder().c_str(), 0755);
  // Level 0 is the first save; the refused one, with level 9, left it whole.
  EXPECT_EQ(DataSaver::loadData<Progress>("kept")->level, 0);
}

}  // namespace

}  // namespace volley
