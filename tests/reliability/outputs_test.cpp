// What the game writes survives what goes wrong on the way: a picture
// whose write fails leaves the old one (and a device stays a device), a
// target that cannot be written is told at start, a trace that cannot be
// written fails the run, and a stop signal still closes every output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// A run that would hang is killed after this many seconds, and fails.
constexpr int kHangSeconds = 60;
// dash's `ulimit -f` counts 512-byte blocks: 2 KB, less than any picture.
const char* const kSmallDisk = "ulimit -f 4; trap '' XFSZ; ";

// `exec` lets `timeout` take the shell's place, so the shell's status is the run's own, and a hang
// ends by SIGKILL with a nonzero status. Whatever stands in `before` is set up first and
// inherited: a file size limit and an ignored XFSZ both outlive `exec`, and a leading `cat file |
// ` becomes the game's stdin.
std::string Game(const std::string& before, const std::string& args, const std::string& redirect = " 2>&1") {
  return before + "exec timeout -s KILL " + std::to_string(kHangSeconds) + " " + VolleyBinary() + " " + args + redirect;
}

// The search moves on by one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Gives each test a fresh folder of its own, which the parameterized fixtures below share by
// inheritance.
class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir("outputs"); }
  // With an error_code, a folder that cannot be removed does not throw out of the teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A failed read is recorded but does not stop the test, so a caller that indexes into the text
  // must first check that it is long enough.
  std::string Read(const std::string& path) const {
    std::string text;
    EXPECT_TRUE(Files::ReadText(path, text, nullptr, 1u << 30)) << path;
    return text;
  }
  std::string dir;
};

struct PictureCase {
  const char* name;
  const char* option;  // --screenshot, --strip or --record
  const char* target;  // in the test's folder: "device", "folder", "old.png" or a missing folder's file
  // Runs the game under kSmallDisk, whose limit lets the target open but stops the picture's write
  // partway.
  bool smallDisk;
  // 2 when the target is refused for what it is or where it lies, 1 when writing the picture
  // itself fails.
  int status;
  const char* said;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct, pointers included.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureTargetTest : public OutputsTest, public ::testing::WithParamInterface<PictureCase> {};

// Each case points one option at one target, then checks everything that stood in the folder, not
// just the target: the device node, the folder and the old picture must all come through the
// failed run.
TEST_P(PictureTargetTest, WhatStoodThereIsKeptAndTheReasonNamed) {
  const PictureCase& c = GetParam();
  const std::string target = dir + "/" + c.target;
  const std::string old = "the picture of an earlier run";
  // Plain text rather than a PNG, so even a picture written in full over it would show in the
  // comparison below.
  ASSERT_TRUE(Files::WriteText(dir + "/old.png", old, false));
  fs::create_directory(dir + "/folder");
  // A device of the test's own, like /dev/full: a fault deletes this node,
  // not the machine's.
  if (std::string(c.target) == "device" && ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  // The limit is set in the shell that RunShell starts, so it binds the game and not this test,
  // which still has files to write and read. A strip also gets --strip-every 1, since the run is
  // only 3 frames long.
  RunResult r = RunShell(Game(c.smallDisk ? kSmallDisk : "",
                              "--headless --frames 3 --size 270x480 --data-dir " + dir + "/data " + c.option + " " +
                                  target + (std::string(c.option) == "--strip" ? " --strip-every 1" : "")));
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(std::string(c.option) + " " + target + ": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.said), std::string::npos) << c.said << " in: " << r.out;
  struct stat st {};
  // Both sides are true in the device cases and false in the others, where no node was made. lstat
  // looks at the entry itself, so a regular file renamed over the device would fail here.
  EXPECT_EQ(::lstat((dir + "/device").c_str(), &st) == 0 && S_ISCHR(st.st_mode), std::string(c.target) == "device");
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  EXPECT_EQ(Read(dir + "/old.png"), old);
  // A write that goes to a temporary file first must take it away again when it fails; the walk
  // also covers the data folder.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// With XFSZ ignored, a write past the limit returns EFBIG instead of killing the game, hence "File
// too large" with status 1.
INSTANTIATE_TEST_SUITE_P(
    Targets, PictureTargetTest,
    ::testing::Values(
        PictureCase{"ScreenshotOnADevice", "--screenshot", "device", false, 2, "not a regular file"},
        PictureCase{"StripOnADevice", "--strip", "device", false, 2, "not a regular file"},
        PictureCase{"ScreenshotOnAFolder", "--screenshot", "folder", false, 2, "not a regular file"},
        PictureCase{"ScreenshotInAMissingFolder", "--screenshot", "gone/shot.png", false, 2,
                    "No such file or directory"},
        PictureCase{"StripInAMissingFolder", "--strip", "gone/strip.png", false, 2, "No such file or directory"},
        PictureCase{"RecordInAMissingFolder", "--record", "gone/session.json", false, 2, "No such file or directory"},
        PictureCase{"ScreenshotOnAFullDisk", "--screenshot", "old.png", true, 1, "File too large"},
        PictureCase{"StripOnAFullDisk", "--strip", "old.png", true, 1, "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputsTest, AScreenshotReplacesTheOldPicture) {
  ASSERT_TRUE(Files::WriteText(dir + "/old.png", "the picture of an earlier run", false));
  RunResult r = RunShell(
      Game("", "--headless --frames 3 --size 270x480 --data-dir " + dir + "/data --screenshot " + dir + "/old.png"));
  ASSERT_EQ(r.status, 0) << r.out;
  // rfind from position 0 can only match at the start, so this asks whether the file begins with
  // the first four bytes of the PNG signature.
  EXPECT_EQ(Read(dir + "/old.png").rfind("\x89PNG", 0), 0u);
}

TEST_F(OutputsTest, ATraceIntoAPipeReachesItsReaderWhole) {
  const std::string fifo = dir + "/trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string got;
  // Opening a FIFO to read blocks until a writer opens it, so this must wait on its own thread
  // while the game runs. The loop ends when read gives 0, once the writers have closed. `got`
  // belongs to this thread until the join.
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  });
  const std::string args = "--headless --frames 60 --trace-units 10 --trace ";
  // Both runs take the same arguments but separate data folders, so nothing the first one saves
  // can change the trace of the second.
  RunResult piped = RunShell(Game("", args + fifo + " --data-dir " + dir + "/a"));
  // A reader still waiting for a writer that never came is let go.
  int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // The non-blocking open succeeds only while a reader holds the FIFO; closing it again gives that
  // reader its end of file. If the reader has already finished, the open fails and there is
  // nothing to close.
  if (unblock >= 0) ::close(unblock);
  // Joined before any check that could return early: destroying a thread that is still joinable
  // ends the whole test program.
  reader.join();
  EXPECT_EQ(piped.status, 0) << piped.out;
  RunResult filed = RunShell(Game("", args + dir + "/trace.jsonl --data-dir " + dir + "/b"));
  ASSERT_EQ(filed.status, 0) << filed.out;
  std::string file = Read(dir + "/trace.jsonl");
  EXPECT_GT(file.size(), 0u);
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes rather than two whole traces.
  EXPECT_TRUE(got == file) << got.size() << " bytes through the pipe, " << file.size() << " in the file";
}

struct TraceFailure {
  const char* name;
  const char* before;  // shell before the game
  const char* args;    // DIR is the test's folder
  const char* redirect;
  const char* said;  // told once; DIR is the test's folder
};
void PrintTo(const TraceFailure& c, std::ostream* os) { *os << c.name; }

class TraceFailureTest : public OutputsTest, public ::testing::WithParamInterface<TraceFailure> {};

TEST_P(TraceFailureTest, IsToldOnceAndFailsTheRun) {
  const TraceFailure& c = GetParam();
  // Each search starts again from the beginning, so the test folder's own path must not contain
  // "DIR", or the loop would not end.
  auto inDir = [&](std::string text) {
    for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
  };
  RunResult r =
      RunShell(Game(c.before, "--headless --frames 300 --data-dir " + dir + "/data " + inDir(c.args), c.redirect));
  EXPECT_EQ(r.status, 1) << r.out;
  // Exactly one: a trace goes on over many frames, and a message for each failed write would count
  // higher.
  EXPECT_EQ(Count(r.out, inDir(c.said)), 1u) << r.out;
}

// The order in " 2>&1 >/dev/full" matters: stderr is first joined to the output the test captures,
// and only then is stdout moved to the full device. The other way round, the message would be lost
// there as well.
INSTANTIATE_TEST_SUITE_P(
    Writes, TraceFailureTest,
    ::testing::Values(TraceFailure{"AFullDevice", "", "--trace /dev/full", " 2>&1",
                                   "trace /dev/full: cannot write: No space left on device"},
                      TraceFailure{"AFileOnAFullDisk", kSmallDisk, "--trace DIR/trace.jsonl --trace-units 10", " 2>&1",
                                   "trace DIR/trace.jsonl: cannot write: File too large"},
                      TraceFailure{"AFullStandardOutput", "", "--trace -", " 2>&1 >/dev/full",
                                   "trace to standard output: cannot write: No space left on device"},
                      TraceFailure{"ASummaryToAFullStandardOutput", "", "--autoplay --levels 1", " 2>&1 >/dev/full",
                                   "summary: cannot write to standard output: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts the game with --ready-fd, waits for its first frame, sends
// `signal` and waits for it to end; the wait status, or -1 after a hang.
int SignalledRun(const std::string& args, int signal) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  // The child puts the pipe's write end at descriptor 3, the number --ready-fd is given, and
  // silences its output. `exec` in the command keeps the game under this same pid, so the signal
  // and the wait status below are the game's and not a shell's.
  if (pid == 0) {
    ::dup2(ready[1], 3);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string cmd = "exec " + VolleyBinary() + " --ready-fd 3 " + args;
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  pollfd p{ready[0], POLLIN, 0};
  // A timeout gives 0, and the child is then killed and reported as -1. A hangup also gives 1, as
  // when the game dies before its first frame; its wait status then tells what happened.
  bool started = ::poll(&p, 1, kHangSeconds * 1000) == 1;
  ::close(ready[0]);
  // Some frames in, with every output under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, started ? signal : SIGKILL);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  // WNOHANG gives 0 while the child still runs, so the loop can watch the deadline. Past it, the
  // child is killed and still waited for, so that no zombie is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return started ? status : -1;
}

class StopSignalTest : public OutputsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, EveryOutputIsClosedAndTheSignalEndsTheRun) {
  const int signal = GetParam();
  int status = SignalledRun("--headless --autoplay --levels 20 --data-dir " + dir + "/data --trace " + dir +
                                "/trace.jsonl --record " + dir + "/session.json --audio-out " + dir + "/mix.wav",
                            signal);
  ASSERT_NE(status, -1) << "did not start or did not end";
  // The game must die of the signal itself after closing its outputs. A plain exit, even with
  // status 0, fails here, and so does a run that played its levels out before the signal came.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
  // SIGQUIT's default action dumps core, so ending by that signal must not leave a dump behind.
  EXPECT_FALSE(WCOREDUMP(status));
  // The trace ends with a whole line.
  std::string trace = Read(dir + "/trace.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  // Starting at size - 2 skips the final newline: in "a\nb\n" the search begins at index 2, finds
  // the newline at 1, and the last line starts at 2. With a single line rfind gives npos, and
  // adding 1 wraps to 0.
  size_t lastLine = trace.rfind('\n', trace.size() - 2) + 1;
  // The false turns exceptions off, so a line cut short comes back as a discarded value that the
  // next check can report.
  Json last = Json::parse(trace.substr(lastLine), nullptr, false);
  ASSERT_FALSE(last.is_discarded()) << trace.substr(lastLine);
  // The recording holds every frame the trace saw.
  ASSERT_TRUE(fs::exists(dir + "/session.json"));
  EXPECT_GE(InputScript::Load(dir + "/session.json").frames, last["frame"].get<long long>());
  // The mix's header gives the size of the samples that follow it.
  std::string wav = Read(dir + "/mix.wav");
  ASSERT_GT(wav.size(), 44u);
  // The size is the little-endian word at bytes 40 to 43 of the 44-byte header: 00 10 00 00 reads
  // as 4096. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
  // the higher ones.
  uint32_t data = 0;
  for (int i = 0; i < 4; i++) data |= static_cast<uint32_t>(static_cast<unsigned char>(wav[40 + i])) << (8 * i);
  EXPECT_EQ(data, wav.size() - 44);
}

// sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, so the prefix is put back
// for the test's name.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string("SIG") + sigabbrev_np(info.param); });

TEST_F(OutputsTest, AHugeValueIsShownCut) {
  struct Case {
    const char* name;
    std::string args;
  };
  const std::string huge(100000, '7');
  // `x` is a string here where an input script has a number, so the reader has to complain and
  // quote it.
  ASSERT_TRUE(Files::WriteText(dir + "/input.json",
                               "{\"events\": [{\"frame\": 1, \"type\": \"down\", \"x\": \"" + huge + "\", \"y\": 2}]}",
                               false));
  for (const Case& c : {Case{"an option's value", "--size " + huge}, Case{"an unknown option", "--" + huge},
                        Case{"an input file's field", "--input " + dir + "/input.json"}}) {
    RunResult r = RunVolley("--headless --frames 2 --data-dir " + dir + "/data " + c.args);
    EXPECT_NE(r.status, 0) << c.name;
    // The usage text follows a bad option.
    EXPECT_LT(r.out.size(), 3000u) << c.name;
    // At least 70 digits must still be shown before the dots, so the value stays recognizable
    // while the output as a whole stays short.
    EXPECT_NE(r.out.find(std::string(70, '7') + "..."), std::string::npos) << c.name << ": " << r.out.substr(0, 300);
  }
}

TEST_F(OutputsTest, AFolderThatCannotBeMadeNamesItsOwnCause) {
  // Root may write anywhere: a child of another user meets the closed folder.
  const std::string closed = dir + "/closed";
  fs::create_directory(closed);
  ::chmod(closed.c_str(), 0555);
  ::chmod(dir.c_str(), 0755);
  // setuid cannot be taken back, so it happens in a child and the tests after this one keep their
  // rights. The child leaves by _exit, which skips the exit handlers and buffers copied from the
  // parent, and hands errno over as its exit status; 255 means the user could not be changed.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(255);
    ::_exit(Files::CreateDirectories(closed + "/data/sub") ? 0 : errno);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EACCES) << std::strerror(WEXITSTATUS(status));
}

struct PipedInput {
  const char* name;
  bool named;  // a named FIFO, else the game's stdin
};
void PrintTo(const PipedInput& c, std::ostream* os) { *os << c.name; }

class PipedInputTest : public OutputsTest, public ::testing::WithParamInterface<PipedInput> {};

// The same script arrives through a pipe on stdin or through a FIFO, neither of which has a size
// to ask for or can be rewound.
TEST_P(PipedInputTest, IsReadToItsEnd) {
  const std::string script = dir + "/taps.json";
  ASSERT_TRUE(
      Files::WriteText(script,
                       "{\"frames\": 40, \"events\": [{\"frame\": 5, \"type\": \"down\", \"x\": 200, \"y\": 700},"
                       "{\"frame\": 20, \"type\": \"up\", \"x\": 800, \"y\": 900}]}",
                       false));
  std::string source = "cat " + script + " | ";
  std::string input = "/dev/stdin";
  std::thread writer;
  if (GetParam().named) {
    input = dir + "/taps.fifo";
    ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
    source = "";
    // The writer comes once the game waits for it, and gives up when it never does.
    writer = std::thread([&] {
      // A reader that went away is a failed write here, not the test's end.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      // SIGPIPE goes to the thread that writes, so blocking it in this one is enough; the write
      // then fails with EPIPE and the check below reports it.
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      std::string text = Read(script);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
      int fd;
      // A non-blocking open for writing fails while the FIFO has no reader, so this polls every 20
      // ms until the game opens it. A blocking open could wait forever and hold up the join.
      while ((fd = ::open(input.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      // Blocking mode is back on by now, so one write delivers the whole text, and the close after
      // it is the end of file the game reads up to.
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    });
  }
  RunResult r = RunShell(
      Game(source, "--headless --data-dir " + dir + "/data --input " + input + " --record " + dir + "/again.json"));
  if (writer.joinable()) writer.join();
  ASSERT_EQ(r.status, 0) << r.out;
  // No --frames is given and the last event is at frame 20, so 40 can only come from the script's
  // own "frames" field, read through the pipe.
  EXPECT_EQ(InputScript::Load(dir + "/again.json").frames, 40);
}

INSTANTIATE_TEST_SUITE_P(Pipes, PipedInputTest,
                         ::testing::Values(PipedInput{"StandardInput", false}, PipedInput{"ANamedPipe", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
