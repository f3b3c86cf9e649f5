#ifdef __EMSCRIPTEN__
#include "browser_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/core/input.h"
#include "platform/core/time.h"
#include "platform/render/render_server.h"
#include "run_loop.h"

namespace volley {

namespace {

std::unique_ptr<RunLoop> gLoop;
bool gHeadless = false;
bool gFixedStep = false;
// The screen takes the canvas's shape: no --size was given, and no replay
// brings the screen it was recorded on.
bool gFollowCanvas = false;
// What the page said before the game was up, applied once it is.
bool gSafeGiven = false;
float gSafe[4] = {0, 0, 0, 0};

void ApplySafeArea() {
  if (gSafeGiven && gLoop && gLoop->render())
    gLoop->render()->SetSafeAreaInsets(gSafe[0], gSafe[1], gSafe[2], gSafe[3]);
}

void Stop(int status) {
  emscripten_cancel_main_loop();
  std::fflush(stdout);
  std::fflush(stderr);
  // The loop stays, so the page can still ask how many frames ran.
  EM_ASM(
      {
        if (Module.onVolleyEnd) Module.onVolleyEnd($0);
      },
      status);
}

// The game's screen for a canvas of this CSS size: 1080 wide and as tall as
// the page is (a phone is taller than 9:16); a wider page keeps 9:16 and is
// letterboxed.
void ScreenFor(double cssW, double cssH, int& width, int& height) {
  width = 1080;
  height = 1920;
  if (cssW >= 1 && cssH >= cssW) height = static_cast<int>(std::lround(1080.0 * cssH / cssW));
}

// A page resized or turned while the game runs gets a screen of its new
// shape, as a reload would give it.
void FollowCanvas() {
  if (!gFollowCanvas || !gLoop->render()) return;
  double cssW = 0, cssH = 0;
  if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != 0 || cssW < 1 || cssH < 1) return;
  int w = 0, h = 0;
  ScreenFor(cssW, cssH, w, h);
  if (w != Screen::width() || h != Screen::height()) gLoop->render()->SetScreenSize(w, h);
}

void Frame() {
  try {
    if (gLoop->Done()) {
      Stop(gLoop->Finish());
      return;
    }
    if (!gHeadless) FollowCanvas();
    float dt = gHeadless ? 0.0f : gLoop->render()->PumpEventsAndWait();
    // The bot and a replay play at the fixed step, as headless on the
    // desktop: the same run whatever the frame rate of this page.
    if (gFixedStep) dt = 1.0f / static_cast<float>(Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60);
    gLoop->Step(dt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    Stop(1);
  }
}

}  // namespace

int RunInBrowser(AppOptions opt) {
  if (opt.contentDir.empty()) opt.contentDir = "/content";
  if (opt.dataDir.empty()) opt.dataDir = "/data";
  // The game's screen takes the canvas's shape, at start and after.
  double cssW = 0, cssH = 0;
  const bool sizeGiven = opt.width != 1080 || opt.height != 1920;
  gFollowCanvas = !sizeGiven && opt.inputFile.empty();
  if (!sizeGiven && emscripten_get_element_css_size("#canvas", &cssW, &cssH) == 0)
    ScreenFor(cssW, cssH, opt.width, opt.height);
  gHeadless = opt.headless;
  gFixedStep = opt.autoplay || !opt.inputFile.empty();
  try {
    gLoop = std::make_unique<RunLoop>(opt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volley: %s\n", e.what());
    return 1;
  }
  ApplySafeArea();
  // Once per animation frame; none while the page is hidden.
  emscripten_set_main_loop(Frame, 0, false);
  return 0;
}

}  // namespace volley

extern "C" {

// The page's CSS safe-area insets (env(safe-area-inset-*)), in CSS pixels.
EMSCRIPTEN_KEEPALIVE void volley_set_safe_area(double top, double right, double bottom, double left) {
  volley::gSafeGiven = true;
  volley::gSafe[0] = static_cast<float>(top);
  volley::gSafe[1] = static_cast<float>(right);
  volley::gSafe[2] = static_cast<float>(bottom);
  volley::gSafe[3] = static_cast<float>(left);
  volley::ApplySafeArea();
}

EMSCRIPTEN_KEEPALIVE double volley_frames_run() {
  return volley::gLoop ? static_cast<double>(volley::gLoop->framesRun()) : 0.0;
}
}
#endif
