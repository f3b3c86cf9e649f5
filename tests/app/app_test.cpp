/*
 * Checks the game's command line at two levels: ParseOptions called directly, and the built
 * program run as a child and judged by its exit code, its output and the files it writes.
 * RunVolley serves the runs that are simply awaited. SpawnVolley serves those that need a pipe
 * handed over or a look at the child while it runs, and its callers must then collect the child
 * through ExitCode. The tests for repeatable output run the same arguments twice with separate
 * data folders and compare the bytes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "options.h"
#include "platform/core/files.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

TEST(AppOptions, BadOptionsAndValuesAreRejected) {
  // Each row is a command line that must fail, with a fragment its message must contain. The rows
  // cover missing values, malformed numbers, both ends of a range, and options that need or
  // exclude another one.
  struct Case {
    std::vector<const char*> argv;
    const char* error;
  } cases[] = {
      {{"volley", "--frames"}, "needs a value"},
      {{"volley", "--frames", "abc"}, "expected a whole number"},
      {{"volley", "--frames", "-3"}, "expected a whole number"},
      {{"volley", "--seed", "1x"}, "expected a whole number"},
      {{"volley", "--size", "100"}, "WIDTHxHEIGHT"},
      {{"volley", "--levels", "3"}, "goes with --autoplay"},
      {{"volley", "--what"}, "unknown option"},
      {{"volley", "--autoplay", "wizard"}, "expected expert or novice"},
      {{"volley", "--trace-units", "5"}, "goes with --trace"},
      {{"volley", "--trace", "-", "--trace-units", "0"}, "from 1 to"},
      {{"volley", "--ready-fd"}, "needs a value"},
      {{"volley", "--ready-fd", "2"}, "from 3 to 1048576"},
      {{"volley", "--ready-fd", "1048577"}, "from 3 to 1048576"},
      {{"volley", "--ready-fd", "3x"}, "expected a whole number"},
      {{"volley", "--audio-out", "mix.wav"}, "goes with --headless"},
      {{"volley", "--headless", "--audio-out"}, "needs a value"},
      {{"volley", "--headless", "--mute", "--audio-out", "mix.wav"}, "cannot go with --mute"},
  };
  for (auto& c : cases) {
    // Fresh options and a fresh message for each row, so nothing parsed earlier can sway the next
    // result.
    AppOptions o;
    std::string err;
    EXPECT_FALSE(ParseOptions(static_cast<int>(c.argv.size()), c.argv.data(), o, err)) << c.argv.back();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  AppOptions o;
  std::string err;
  // Before parsing, -1 stands for no descriptor; the accepted numbers start at 3.
  EXPECT_EQ(o.readyFd, -1);
  const char* good[] = {"volley", "--headless", "--frames", "120", "--seed", "7", "--trace", "-", "--ready-fd", "5"};
  // The 10 is the number of entries in the array above and has to change with it.
  ASSERT_TRUE(ParseOptions(10, good, o, err)) << err;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.readyFd, 5);
  // A bare --autoplay picks the expert. The second row shows that an option following it is not
  // swallowed as the player's name.
  struct Player {
    std::vector<const char*> argv;
    const char* player;
  } players[] = {
      {{"volley", "--autoplay"}, "expert"},
      {{"volley", "--autoplay", "--levels", "2"}, "expert"},
      {{"volley", "--autoplay", "novice", "--levels", "2"}, "novice"},
      {{"volley", "--autoplay", "expert"}, "expert"},
  };
  for (auto& c : players) {
    AppOptions p;
    ASSERT_TRUE(ParseOptions(static_cast<int>(c.argv.size()), c.argv.data(), p, err)) << err;
    EXPECT_TRUE(p.autoplay);
    EXPECT_EQ(p.player, c.player);
  }
}

TEST(App, ABadOptionPrintsUsageAndExitsTwo) {
  RunResult r = RunVolley("--bogus");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("usage: volley"), std::string::npos);
}

// volley with `args`, `fd3` as its descriptor 3, stdout and stderr into
// `log`; the caller waits for it.
pid_t SpawnVolley(const std::vector<std::string>& args, int fd3, const std::string& log) {
  std::string binary = std::string(VOLLEY_BINARY_DIR) + "/volley";
  std::vector<char*> argv{binary.data()};
  // posix_spawn wants pointers to writable characters, so the arguments are copied. argv points
  // into these strings, which must stay unchanged until the spawn has returned.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child carries out these actions in the order they were added. Descriptor 1 has to be the
  // log before 2 is duplicated from it; sharing one open file, the two streams also share an
  // offset and do not overwrite each other.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // The duplicate does not inherit the close-on-exec flag, so descriptor 3 survives into the game
  // although the tests open their pipes with O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&fa, fd3, 3);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns an error number instead of setting errno, and callers test for a pid above
  // 0.
  return rc == 0 ? pid : -1;
}

// Waits for the child and collects it. A normal exit gives its code from 0 up, a death by signal
// the negated signal number, such as -9 for SIGKILL, and a failed wait -100.
int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -100;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Reads until end of file, which comes only when every write end is closed. Callers therefore
// close their own write end first, or this would wait for ever. A read error ends the loop too and
// returns what has arrived.
std::string ReadAll(int fd) {
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

// A file that cannot be opened gives an empty string, so a missing log does not disturb the
// failure message it is printed in.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(App, ReadyFdGetsOneByteAndTheRunEndsNormally) {
  std::string dir = MakeTempDir("ready1");
  int p[2];
  // O_CLOEXEC keeps the child from inheriting the pipe under its original numbers. A stray write
  // end there would stay open beside descriptor 3 and hold back the end of file.
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  pid_t pid = SpawnVolley({"--headless", "--frames", "3", "--ready-fd", "3", "--data-dir", dir}, p[1], dir + "/log");
  ::close(p[1]);
  ASSERT_GT(pid, 0);
  std::string got = ReadAll(p[0]);
  ::close(p[0]);
  EXPECT_EQ(ExitCode(pid), 0) << FileText(dir + "/log");
  EXPECT_EQ(got.size(), 1u);
}

// A launcher waits on the byte, so it has to come while the game runs,
// with the descriptor closed behind it.
TEST(App, ReadyFdIsWrittenAndClosedWhileTheGameRuns) {
  std::string dir = MakeTempDir("ready2");
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  // The frame count is so large that the game should still be busy when the pipe reports its end.
  pid_t pid =
      SpawnVolley({"--headless", "--frames", "2000000", "--ready-fd", "3", "--data-dir", dir}, p[1], dir + "/log");
  ::close(p[1]);
  ASSERT_GT(pid, 0);
  // Returning from here already shows that the game closed its descriptor, since no other write
  // end is left.
  std::string got = ReadAll(p[0]);
  ::close(p[0]);
  int status = 0;
  // With WNOHANG, 0 means the child exists and has not ended; a finished one would give its pid.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the game had ended: " << FileText(dir + "/log");
  ::kill(pid, SIGKILL);
  // Collects the killed child so that no zombie remains; the code, -9 here, is of no interest.
  ExitCode(pid);
  EXPECT_EQ(got.size(), 1u);
}

TEST(App, AReadyFdWithNoReaderIsReportedAndTheGameGoesOn) {
  std::string dir = MakeTempDir("ready3");
  int p[2];
  // The read end is closed before the spawn, so the game's write finds no reader. That raises
  // SIGPIPE, whose default action would end the game and make ExitCode negative; the 0 expected
  // below rules this out.
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::close(p[0]);
  pid_t pid = SpawnVolley({"--headless", "--frames", "3", "--ready-fd", "3", "--data-dir", dir}, p[1], dir + "/log");
  ::close(p[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ExitCode(pid), 0);
  EXPECT_NE(FileText(dir + "/log").find("volley: --ready-fd 3: could not write"), std::string::npos)
      << FileText(dir + "/log");
}

TEST(App, AClosedReadyFdIsAnOptionError) {
  // The trailing 9<&- makes the shell close descriptor 9, so it is closed in the game whatever the
  // test process has open.
  RunResult r = RunVolley("--headless --frames 1 --ready-fd 9 --data-dir " + MakeTempDir("ready4") + " 9<&-");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("volley: --ready-fd 9: not an open file descriptor"), std::string::npos) << r.out;
}

TEST(App, HeadlessRunPrintsATraceAndTheSameInputGivesTheSameBytes) {
  std::string dir1 = MakeTempDir("app1"), dir2 = MakeTempDir("app2");
  std::string input = dir1 + "/input.json";
  // Both runs read this one file, a drag over frames 10 to 14 and a key at 60, all within the 120
  // frames. Only the data folder differs between them.
  std::ofstream(input) << R"({"screen": [1080, 1920], "events": [
    {"frame": 10, "type": "down", "x": 540, "y": 400},
    {"frame": 12, "type": "move", "x": 600, "y": 900},
    {"frame": 14, "type": "up", "x": 600, "y": 900},
    {"frame": 60, "type": "key", "key": "R"}]})";
  RunResult a = RunVolley("--headless --frames 120 --seed 3 --trace - --input " + input + " --data-dir " + dir1);
  RunResult b = RunVolley("--headless --frames 120 --seed 3 --trace - --input " + input + " --data-dir " + dir2);
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  // Guards the comparison below, which two empty outputs would also pass.
  EXPECT_NE(a.out.find("\"type\":\"scene_load\""), std::string::npos);
  EXPECT_EQ(a.out, b.out);
}

// Unit lines come on every Nth frame only, and two runs write the same bytes.
TEST(App, TraceUnitsWritesEveryNthFrameTheSameEachRun) {
  std::string dir1 = MakeTempDir("units1"), dir2 = MakeTempDir("units2");
  const std::string args = "--headless --frames 240 --autoplay --seed 4 --trace - --trace-units 7 --data-dir ";
  RunResult a = RunVolley(args + dir1, false);
  RunResult b = RunVolley(args + dir2, false);
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  std::istringstream in(a.out);
  std::string line;
  std::set<long long> frames;
  while (std::getline(in, line)) {
    // Parsing without exceptions turns a line that is not JSON into a discarded value, which is
    // skipped like the lines of other types.
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || j.value("type", "") != "unit") continue;
    long long f = j["frame"].get<long long>();
    EXPECT_EQ(f % 7, 0) << line;
    // A frame can have many unit lines; the set keeps each frame once for the count at the end.
    frames.insert(f);
    for (const char* key : {"kind", "side", "index", "x", "z", "state"}) EXPECT_TRUE(j.contains(key)) << line;
  }
  // 240 frames: every seventh from 7 to 238.
  EXPECT_EQ(frames.size(), 34u);
}

TEST(App, AMalformedInputFileNamesTheLineAndField) {
  std::string dir = MakeTempDir("app3");
  std::string input = dir + "/input.json";
  std::ofstream(input) << "{\"events\": [\n  {\"frame\": 1, \"type\": \"down\", \"x\": 5}\n]}";
  RunResult r = RunVolley("--headless --frames 5 --input " + input + " --data-dir " + dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("input.json:2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("missing field 'y'"), std::string::npos) << r.out;
  std::ofstream(input) << "{\"events\": [\n  {\"frame\": 1,\n   \"type\": \"down\", \"x\": 5, \"y\": \"up\"}]}";
  r = RunVolley("--headless --frames 5 --input " + input + " --data-dir " + dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("input.json:3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("events[0].y"), std::string::npos) << r.out;
}

TEST(App, TheMixIsWrittenTheSameEachRunAndMuteSilencesTheTrace) {
  std::string dir1 = MakeTempDir("mix1"), dir2 = MakeTempDir("mix2"), dir3 = MakeTempDir("mix3");
  const std::string common = " --headless --frames 300 --autoplay --seed 2 --audio-out ";
  RunResult a = RunVolley(common + dir1 + "/a.wav --data-dir " + dir1);
  RunResult b = RunVolley(common + dir2 + "/b.wav --data-dir " + dir2);
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  std::vector<unsigned char> wa, wb;
  ASSERT_TRUE(Files::ReadBytes(dir1 + "/a.wav", wa));
  ASSERT_TRUE(Files::ReadBytes(dir2 + "/b.wav", wb));
  // At 60 frames a second, 48000 samples make 800 per frame, each 4 bytes for two 16-bit channels.
  // With the 44-byte header, 300 frames come to 960044 bytes.
  EXPECT_EQ(wa.size(), 44u + 300u * 800u * 4u) << "five seconds at 48 kHz, stereo, 16 bits";
  EXPECT_TRUE(wa == wb) << "the same run mixes to different bytes";

  RunResult muted = RunVolley("--headless --frames 300 --autoplay --mute --trace - --data-dir " + dir3);
  ASSERT_EQ(muted.status, 0) << muted.out;
  // Shots in the trace prove that there was play to be heard, so the missing sound lines come from
  // --mute and not from an idle game.
  EXPECT_NE(muted.out.find("\"type\":\"fire\""), std::string::npos);
  EXPECT_EQ(muted.out.find("\"type\":\"sound\""), std::string::npos);

  RunResult bad = RunVolley("--headless --frames 3 --audio-out /nonexistent/folder/x.wav --data-dir " + dir3);
  // The options themselves are valid here, so the exit code is 1 and not the 2 of a usage error.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("--audio-out /nonexistent/folder/x.wav: "), std::string::npos) << bad.out;
}

}  // namespace

}  // namespace volley
