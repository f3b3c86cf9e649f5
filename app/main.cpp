// volley: the game, headless or in a window.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <stdexcept>

#include "autoplay.h"
#include "build_info.h"
#include "content_location.h"
#include "frame_strip.h"
#include "options.h"
#include "platform/audio/audio_server.h"
#include "platform/core/content_error.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_server.h"
#include "unit_trace.h"

namespace volley {

namespace {

// A launcher that went away must not take the game with it. SIGPIPE is held
// back around this one write rather than ignored, so the rest of the game
// (a trace on a closed stdout) meets a broken pipe as it always has.
void SignalReady(int fd) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  const char byte = '\n';  // a line, for a shell's `read`
  ssize_t n;
  do n = ::write(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  int err = errno;
  if (n < 0 && err == EPIPE && !sigismember(&old, SIGPIPE)) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (n != 1) std::fprintf(stderr, "volley: --ready-fd %d: could not write: %s\n", fd, std::strerror(err));
  ::close(fd);
}

}  // namespace

}  // namespace volley

int main(int argc, char** argv) {
  using namespace volley;
  Files::OpenMissingStandardStreams();
  AppOptions opt;
  std::string error;
  if (!ParseOptions(argc, argv, opt, error)) {
    std::fprintf(stderr, "volley: %s\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("volley %s (commit %s)\n", VOLLEY_VERSION, VOLLEY_COMMIT);
    return 0;
  }
  if (opt.contentDir.empty()) {
    const std::string exeDir = ContentLocation::ExecutableDirectory();
    if (exeDir.empty()) {
      std::fprintf(stderr, "volley: cannot tell where the executable is; give the content folder with --content DIR\n");
      return 1;
    }
    opt.contentDir = ContentLocation::Find(exeDir, VOLLEY_CONTENT_FROM_BUILD, error);
    if (opt.contentDir.empty()) {
      std::fprintf(stderr, "volley: %s\n", error.c_str());
      return 1;
    }
  }
  // Told before the level loads, not after.
  if (opt.readyFd >= 0 && ::fcntl(opt.readyFd, F_GETFD) == -1) {
    std::fprintf(stderr, "volley: --ready-fd %d: not an open file descriptor\n", opt.readyFd);
    return 2;
  }
  // Told at start, not found missing at the end.
  if (!opt.traceFile.empty() && opt.traceFile != "-") {
    int fd = ::open(opt.traceFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "volley: --trace %s: cannot be opened: %s\n", opt.traceFile.c_str(), std::strerror(errno));
      return 2;
    }
    ::close(fd);
  }
  if (!opt.contentDir.empty() && !Files::DirectoryExists(opt.contentDir)) {
    std::fprintf(stderr, "volley: --content %s: no such folder\n", opt.contentDir.c_str());
    return 2;
  }
  try {
    EngineOptions eo;
    eo.headless = opt.headless;
    eo.offscreen = !opt.screenshotFile.empty() || !opt.stripFile.empty();
    eo.screenshotFile = opt.screenshotFile;
    eo.seed = opt.seed;
    eo.dataDir = opt.dataDir;
    eo.contentDir = opt.contentDir;
    eo.traceFile = opt.traceFile;
    eo.screenWidth = opt.width;
    eo.screenHeight = opt.height;
    eo.mute = opt.mute;
    eo.audioOutFile = opt.audioOutFile;
    eo.threads = opt.threads;
    std::unique_ptr<Engine> engine;
    try {
      engine = std::make_unique<Engine>(eo);
    } catch (const std::runtime_error& e) {
      // No display or no GL: one line, and the way out.
      std::fprintf(stderr, "volley: %s\n", e.what());
      return 1;
    }
    long long scriptFrames = -1;
    if (!opt.inputFile.empty()) {
      InputScript script = InputScript::Load(opt.inputFile);
      scriptFrames = script.frames;
      engine->SetInputScript(std::move(script));
    }
    if (!opt.recordFile.empty()) Input::StartRecording(eo.screenWidth, eo.screenHeight);
    Scene::Load(0);
    RenderServer* render = engine->GetServer<RenderServer>();
    FrameStrip strip;
    UnitTrace unitTrace(opt.traceUnits);
    const int stripEvery = opt.stripEvery > 0 ? opt.stripEvery : 30;
    std::unique_ptr<Autoplay> bot;
    if (opt.autoplay)
      bot = std::make_unique<Autoplay>(
          opt.levels, opt.player == "novice" ? Autoplay::Skill::Novice : Autoplay::Skill::Expert, opt.seed);
    // Without --frames a replay runs as long as its recording did, and any
    // other headless run plays 600 frames, or until the bot is done.
    long long frames = opt.frames >= 0     ? opt.frames
                       : scriptFrames >= 0 ? scriptFrames
                                           : (opt.headless && !bot ? 600 : -1);
    long long f = 0;
    for (; (frames < 0 || f < frames) && !engine->quitRequested(); f++) {
      if (bot && bot->done()) break;
      float dt = 0;
      if (!opt.headless) {
        dt = render->PumpEventsAndWait();
        if (engine->quitRequested()) break;
      }
      if (bot) bot->BeforeFrame();
      if (opt.headless)
        engine->RunHeadlessFrame();
      else
        engine->RunFrame(dt);
      if (opt.traceUnits > 0) unitTrace.AfterFrame();
      if (f == 0 && opt.readyFd >= 0) SignalReady(opt.readyFd);
      if (render && !opt.stripFile.empty() && (f + 1) % stripEvery == 0) {
        std::vector<unsigned char> pixels;
        int w = 0, h = 0;
        if (render->ReadFrame(pixels, w, h)) strip.Add(pixels, w, h);
      }
    }
    if (!opt.stripFile.empty() && !strip.Write(opt.stripFile)) {
      std::fprintf(stderr, "volley: --strip %s: no frame was drawn or the picture could not be written\n",
                   opt.stripFile.c_str());
      return 1;
    }
    if (bot) std::fputs(bot->Summary().c_str(), opt.traceFile == "-" ? stderr : stdout);
    if (AudioServer* audio = engine->GetServer<AudioServer>(); audio && !opt.audioOutFile.empty()) {
      std::string why;
      if (!audio->FinishOutput(why)) {
        std::fprintf(stderr, "volley: --audio-out %s\n", why.c_str());
        return 1;
      }
    }
    if (!opt.recordFile.empty()) {
      InputScript rec = Input::TakeRecording();
      // Headless frames all last 1/60 s; only a window session needs its own.
      if (opt.headless) rec.frameTimes.clear();
      rec.frames = f;
      std::string err;
      if (opt.recordFile == "-") {
        std::string text = rec.ToJson();
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
          std::fprintf(stderr, "volley: --record -: cannot write to standard output: %s\n", std::strerror(errno));
          return 1;
        }
      } else if (!Files::WriteText(opt.recordFile, rec.ToJson(), true, &err)) {
        std::fprintf(stderr, "volley: --record %s: %s\n", opt.recordFile.c_str(), err.c_str());
        return 1;
      }
    }
    if (!opt.screenshotFile.empty()) {
      if (!render || render->framesDrawn() == 0) {
        std::fprintf(stderr, "volley: --screenshot %s: no frame was drawn (use --frames 1 or more)\n",
                     opt.screenshotFile.c_str());
        return 1;
      }
      if (!render->SaveScreenshot(opt.screenshotFile)) {
        std::fprintf(stderr, "volley: --screenshot %s: could not write the picture\n", opt.screenshotFile.c_str());
        return 1;
      }
    }
  } catch (const ContentError& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  }
  return 0;
}
