// volley: the game, headless or in a window.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "browser_host.h"
#include "build_info.h"
#include "content_location.h"
#include "options.h"
#include "platform/core/content_error.h"
#include "platform/core/files.h"
#include "platform/render/render_server.h"
#include "run_loop.h"

int main(int argc, char** argv) {
  using namespace volley;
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
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  }
  return 0;
}
