// volley: the game, headless or in a window.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "options.h"
#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_server.h"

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
  try {
    EngineOptions eo;
    eo.headless = opt.headless;
    eo.offscreen = !opt.screenshotFile.empty();
    eo.screenshotFile = opt.screenshotFile;
    eo.seed = opt.seed;
    eo.dataDir = opt.dataDir;
    eo.contentDir = opt.contentDir;
    eo.traceFile = opt.traceFile;
    eo.screenWidth = opt.width;
    eo.screenHeight = opt.height;
    std::unique_ptr<Engine> engine;
    try {
      engine = std::make_unique<Engine>(eo);
    } catch (const std::runtime_error& e) {
      // No display or no GL: one line, and the way out.
      std::fprintf(stderr, "volley: %s\n", e.what());
      return 1;
    }
    if (!opt.inputFile.empty()) engine->SetInputScript(InputScript::Load(opt.inputFile));
    Scene::Load(0);
    RenderServer* render = engine->GetServer<RenderServer>();
    if (opt.headless) {
      long long frames = opt.frames >= 0 ? opt.frames : 600;
      for (long long f = 0; f < frames && !engine->quitRequested(); f++) engine->RunHeadlessFrame();
    } else {
      // Window: real time, capped; until quit or the asked number of frames.
      for (long long f = 0; (opt.frames < 0 || f < opt.frames) && !engine->quitRequested(); f++) {
        float dt = render->PumpEventsAndWait();
        if (engine->quitRequested()) break;
        engine->RunFrame(dt);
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
