// volley: the game, headless or in a window.
#include <fcntl.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "browser_host.h"
#include "build_info.h"
#include "content_location.h"
#include "options.h"
#include "platform/core/content_error.h"
#include "platform/core/files.h"
#include "platform/core/stop_signals.h"
#include "platform/core/trace.h"
#include "platform/render/render_server.h"
#include "run_loop.h"

namespace volley {

namespace {

// The outputs written after the last frame.
bool CheckEndOfRunOutputs(const AppOptions& opt) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--screenshot", &opt.screenshotFile}, {"--strip", &opt.stripFile}, {"--record", &opt.recordFile}};
  for (const auto& [option, path] : outputs) {
    if (path->empty() || (path == &opt.recordFile && *path == "-")) continue;
    std::string why;
    if (!Files::CanReplace(*path, &why)) {
      std::fprintf(stderr, "volley: %s %s: %s\n", option, path->c_str(), why.c_str());
      return false;
    }
  }
  return true;
}

int Play(const AppOptions& opt) {
  try {
    RunLoop loop(opt);
    RenderServer* render = loop.render();
    while (!loop.Done()) {
      // The window's wait for the next frame is the host's, never the step's.
      float dt = opt.headless ? 0.0f : render->PumpEventsAndWait();
      loop.Step(dt);
    }
    return loop.Finish();
  } catch (const ContentError& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
  }
  return 1;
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
#ifdef VOLLEY_WEB_HOST_browser
  return RunInBrowser(opt);
#endif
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
  if (!opt.contentDir.empty() && !Files::DirectoryExists(opt.contentDir)) {
    std::fprintf(stderr, "volley: --content %s: no such folder\n", opt.contentDir.c_str());
    return 2;
  }
  // Told at start, not found missing at the end of a long run.
  if (!CheckEndOfRunOutputs(opt)) return 2;
  // Opened once and kept: a pipe's reader gets the whole trace.
  if (!opt.traceFile.empty() && !Trace::Open(opt.traceFile, &error)) {
    std::fprintf(stderr, "volley: --trace %s: cannot be opened: %s\n", opt.traceFile.c_str(), error.c_str());
    return 2;
  }
  StopSignals::Catch();
  int status = Play(opt);
  // After the engine, whose teardown traces too. A failed write was told
  // when it happened.
  if (!Trace::Close() && status == 0) status = 1;
  StopSignals::EndAsReceived();
  return status;
}
