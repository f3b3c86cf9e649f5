// A game started with its standard streams closed writes nothing into the
// files it opens (the settings lock, or a file the lock links to), and an
// analytics log that is a pipe neither blocks the start nor is written; a
// game with no home to keep its data in says where it keeps it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/files.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

class VolleyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = MakeTempDir("streams");
    data = base + "/data";
    fs::create_directories(data);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  // The game's exit status, run by the shell with `redirect` after it;
  // 124 when it had not ended after a minute.
  int Run(const std::string& redirect) const {
    std::string cmd = "timeout 60 " + std::string(VOLLEY_BINARY_DIR) +
                      "/volley --headless --autoplay --levels 1 --frames 90 --trace - --data-dir '" + data + "' " +
                      redirect;
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static long long Size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  }
  std::string base, data;
};

struct Closed {
  const char* name;
  const char* redirect;
  bool lockIsALink;  // settings.json.lock links to a file of the player's
};
void PrintTo(const Closed& c, std::ostream* os) { *os << c.name; }

class ClosedStreamsTest : public VolleyRunTest, public ::testing::WithParamInterface<Closed> {};

TEST_P(ClosedStreamsTest, NothingIsWrittenIntoTheLockOrWhatItLinksTo) {
  const Closed& c = GetParam();
  // A warning on every start: the analytics log cannot be a folder.
  fs::create_directory(data + "/analytics.jsonl");
  std::string victim = base + "/notes.txt";
  ASSERT_TRUE(Files::WriteText(victim, "mine\n", false));
  if (c.lockIsALink) fs::create_symlink(victim, data + "/settings.json.lock");
  EXPECT_EQ(Run(c.redirect), 0);
  std::string v;
  ASSERT_TRUE(Files::ReadText(victim, v));
  EXPECT_EQ(v, "mine\n");
  if (!c.lockIsALink) {
    EXPECT_EQ(Size(data + "/settings.json.lock"), 0);
  }
  // The settings the run saved (or, with a linked lock, did not) read back.
  if (fs::exists(data + "/settings.json")) {
    std::string text;
    ASSERT_TRUE(Files::ReadText(data + "/settings.json", text));
    EXPECT_EQ(text.find("\"frame\""), std::string::npos) << text.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamsTest,
                         ::testing::Values(Closed{"StdoutClosed", ">&- 2>/dev/null", false},
                                           Closed{"StderrClosed", ">/dev/null 2>&-", false},
                                           Closed{"AllThreeClosed", "<&- >&- 2>&-", false},
                                           Closed{"StdoutClosedLockLinked", ">&- 2>/dev/null", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Pipe {
  const char* name;
  bool withReader;
};
void PrintTo(const Pipe& p, std::ostream* os) { *os << p.name; }

class AnalyticsPipeTest : public VolleyRunTest, public ::testing::WithParamInterface<Pipe> {};

TEST_P(AnalyticsPipeTest, NeitherBlocksTheStartNorIsWritten) {
  std::string log = data + "/analytics.jsonl";
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
  int reader = GetParam().withReader ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  std::string out = base + "/err.txt";
  EXPECT_EQ(Run(">/dev/null 2>'" + out + "'"), 0);
  std::string err;
  ASSERT_TRUE(Files::ReadText(out, err));
  EXPECT_NE(err.find("analytics: cannot append to " + log + " (is not a regular file)"), std::string::npos) << err;
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (reader >= 0) {
    char buf[64];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "a line went into the pipe";
    ::close(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(Pipes, AnalyticsPipeTest,
                         ::testing::Values(Pipe{"NobodyReads", false}, Pipe{"SomeoneReads", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolleyRunTest, WithoutHomeTheDataFolderIsNamed) {
  std::string err = base + "/err.txt";
  std::string cmd = "cd '" + data + "' && env -i " + std::string(VOLLEY_BINARY_DIR) +
                    "/volley --headless --frames 3 >/dev/null 2>'" + err + "'";
  int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  std::string said;
  ASSERT_TRUE(Files::ReadText(err, said));
  std::string where = fs::canonical(data).string() + "/volley-data";
  EXPECT_NE(said.find("neither XDG_DATA_HOME nor HOME is set: settings and data are kept in " + where),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs::is_directory(where));
}

}  // namespace

}  // namespace volley
