// volley: the game, headless or in a window.
#include <cstdio>
#include <exception>

#include "options.h"
#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

int main(int argc, char** argv) {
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
  if (!opt.headless) {
    std::fprintf(stderr, "volley: the window backend is not there yet; run with --headless\n");
    return 1;
  }
  try {
    EngineOptions eo;
    eo.headless = true;
    eo.offscreen = !opt.screenshotFile.empty();
    eo.screenshotFile = opt.screenshotFile;
    eo.seed = opt.seed;
    eo.dataDir = opt.dataDir;
    eo.contentDir = opt.contentDir;
    eo.traceFile = opt.traceFile;
    eo.screenWidth = opt.width;
    eo.screenHeight = opt.height;
    Engine engine(eo);
    if (!opt.inputFile.empty()) engine.SetInputScript(InputScript::Load(opt.inputFile));
    Scene::Load(0);
    long long frames = opt.frames >= 0 ? opt.frames : 600;
    for (long long f = 0; f < frames && !engine.quitRequested(); f++) engine.RunHeadlessFrame();
  } catch (const ContentError& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  }
  return 0;
}
