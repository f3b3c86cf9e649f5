#include "run_loop.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "autoplay.h"
#include "platform/audio/audio_server.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/stop_signals.h"
#include "platform/render/render_server.h"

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

RunLoop::RunLoop(const AppOptions& opt) : opt_(opt), unitTrace_(opt.traceUnits) {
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
  engine_ = std::make_unique<Engine>(eo);
  long long scriptFrames = -1;
  if (!opt.inputFile.empty()) {
    InputScript script = InputScript::Load(opt.inputFile);
    scriptFrames = script.frames;
    engine_->SetInputScript(std::move(script));
  }
  if (!opt.recordFile.empty()) Input::StartRecording(eo.screenWidth, eo.screenHeight);
  Scene::Load(0);
  render_ = engine_->GetServer<RenderServer>();
  if (opt.stripEvery > 0) stripEvery_ = opt.stripEvery;
  if (opt.autoplay)
    bot_ = std::make_unique<Autoplay>(
        opt.levels, opt.player == "novice" ? Autoplay::Skill::Novice : Autoplay::Skill::Expert, opt.seed);
  // Without --frames a replay runs as long as its recording did, and any
  // other headless run plays 600 frames, or until the bot is done.
  frames_ = opt.frames >= 0 ? opt.frames : scriptFrames >= 0 ? scriptFrames : (opt.headless && !bot_ ? 600 : -1);
}

RunLoop::~RunLoop() = default;

bool RunLoop::Done() const {
  return (frames_ >= 0 && frame_ >= frames_) || engine_->quitRequested() || (bot_ && bot_->done()) ||
         StopSignals::received() != 0;
}

void RunLoop::Step(float dt) {
  // A window's quit can arrive with the events pumped for this frame.
  if (Done()) return;
  if (bot_) bot_->BeforeFrame();
  if (opt_.headless)
    engine_->RunHeadlessFrame();
  else
    engine_->RunFrame(dt);
  if (opt_.traceUnits > 0) unitTrace_.AfterFrame();
  if (frame_ == 0 && opt_.readyFd >= 0) SignalReady(opt_.readyFd);
  if (render_ && !opt_.stripFile.empty() && (frame_ + 1) % stripEvery_ == 0) {
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    if (render_->ReadFrame(pixels, w, h)) strip_.Add(pixels, w, h);
  }
  frame_++;
}

int RunLoop::Finish() {
  // Every output is tried, whichever failed before it.
  int status = 0;
  auto failed = [&](const char* option, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "volley: %s %s: %s\n", option, path.c_str(), why.c_str());
    status = 1;
  };
  std::string why;
  if (!opt_.stripFile.empty() && !strip_.Write(opt_.stripFile, why)) failed("--strip", opt_.stripFile, why);
  if (bot_) {
    FILE* to = opt_.traceFile == "-" ? stderr : stdout;
    std::string summary = bot_->Summary();
    if ((std::fwrite(summary.data(), 1, summary.size(), to) != summary.size() || std::fflush(to) != 0) && to == stdout)
      failed("--autoplay", "summary", std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  if (AudioServer* audio = engine_->GetServer<AudioServer>(); audio && !opt_.audioOutFile.empty()) {
    if (!audio->FinishOutput(why)) {
      std::fprintf(stderr, "volley: --audio-out %s\n", why.c_str());
      status = 1;
    }
  }
  if (!opt_.recordFile.empty()) {
    InputScript rec = Input::TakeRecording();
    // Headless frames all last 1/60 s; only a window session needs its own.
    if (opt_.headless) rec.frameTimes.clear();
    rec.frames = frame_;
    if (opt_.recordFile == "-") {
      std::string text = rec.ToJson();
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        failed("--record", "-", std::string("cannot write to standard output: ") + std::strerror(errno));
    } else if (!Files::WriteText(opt_.recordFile, rec.ToJson(), true, &why)) {
      failed("--record", opt_.recordFile, why);
    }
  }
  if (!opt_.screenshotFile.empty()) {
    if (!render_ || render_->framesDrawn() == 0)
      failed("--screenshot", opt_.screenshotFile, "no frame was drawn (use --frames 1 or more)");
    else if (!render_->SaveScreenshot(opt_.screenshotFile, &why))
      failed("--screenshot", opt_.screenshotFile, why);
  }
  return status;
}

}  // namespace volley
