/*
 * Gives a rendered frame somewhere to go: an SDL window with events and pacing, or an EGL context
 * with no surface. Each factory at the end opens the library tables before it builds its backend,
 * because the constructors call through them at once. In a window, PumpEventsAndWait feeds SDL
 * events to Input, then waits and measures the frame, and Present blits the caller's framebuffer
 * into the rectangle sceneViewport works out. Pointer positions and safe-area insets are converted
 * through that same rectangle, so what is touched matches what is seen. In the browser the canvas
 * is sized here too, and there is no offscreen backend.
 */
#include "platform/render/internal/gl_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/internal/drawing_libraries.h"

namespace volley {

namespace {
// A target of zero or less counts as 60, so the division is defined and the step is positive: 30
// gives 0.0333 s, 0 gives 0.0167 s.
float TargetFrameSeconds() {
  int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
  return 1.0f / static_cast<float>(fps);
}

#ifndef __EMSCRIPTEN__
// The backend without a window. It never sleeps and reports the same step each frame, so the
// game's time does not depend on how fast the machine draws.
class EglBackend : public RenderBackend {
 public:
  explicit EglBackend(const EngineOptions& o) {
    width_ = std::max(1, o.screenWidth);
    height_ = std::max(1, o.screenHeight);
    // The platform call is an EGL extension, so it is looked up at run time and may be null; the
    // default display is then tried instead.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.GetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay) display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) display_ = egl.GetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !egl.Initialize(display_, &major, &minor))
      throw std::runtime_error(
          "offscreen drawing needs EGL with Mesa's surfaceless platform (libegl-mesa0); none found");
    // CreateContext makes a context for whichever API is bound at that moment, so this comes
    // first.
    egl.BindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    // Configless, as we never draw to an EGL surface; fall back to a config.
    context_ = egl.CreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) {
      // ChooseConfig can succeed and still match nothing, hence the test of n as well as of the
      // result.
      const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
      EGLConfig config;
      EGLint n = 0;
      if (egl.ChooseConfig(display_, want, &config, 1, &n) && n > 0)
        context_ = egl.CreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    }
    // With no surface there is no default framebuffer to draw to; frames have to go into a
    // framebuffer object.
    if (context_ == EGL_NO_CONTEXT || !egl.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      throw std::runtime_error("offscreen drawing could not make an OpenGL ES 3 context through EGL");
    Log::Debug(std::string("offscreen drawing on ") + reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)));
  }
  ~EglBackend() override {
    // Released first: a context that is still current is only marked for deletion, not destroyed.
    egl.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) egl.DestroyContext(display_, context_);
    egl.Terminate(display_);
  }
  Viewport sceneViewport() const override { return {0, 0, width_, height_}; }
  float PumpEventsAndWait() override { return TargetFrameSeconds(); }
  // Finished, so a frame's cost lands in that frame.
  void Present(unsigned, int, int) override { gl.Finish(); }
  bool drawsToWindow() const override { return false; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  int width_, height_;
};
#endif

// Works in three spaces: window points as SDL reports them, counted from the top left; drawable
// pixels, which can be denser and which GL counts from the lower left; and logical screen pixels,
// logicalW_ by logicalH_, which the game uses. Every conversion goes from points to drawable
// pixels to logical ones.
class SdlBackend : public RenderBackend {
 public:
  explicit SdlBackend(const EngineOptions& o) : logicalW_(o.screenWidth), logicalH_(o.screenHeight) {
    // SDL then makes its context through EGL, the same library we draw with.
    sdl.SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Stops SDL from making mouse events out of touches and touches out of the mouse, so one press
    // is not fed twice.
    sdl.SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    sdl.SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
#ifndef __EMSCRIPTEN__
    // SDL falls back to invisible drivers; a window nobody sees is no window.
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    // Setting SDL_VIDEODRIVER skips this test and the driver test below, so an invisible driver
    // can still be asked for by name.
    if (!forced && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      throw std::runtime_error("no display for a window (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless");
    if (sdl.Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("no display for a window (") + sdl.GetError() + "); run with --headless");
    std::string driver = sdl.GetCurrentVideoDriver() ? sdl.GetCurrentVideoDriver() : "";
    if (!forced && (driver == "offscreen" || driver == "dummy")) {
      sdl.Quit();
      throw std::runtime_error("no display for a window (only SDL's " + driver + " driver); run with --headless");
    }
#else
    if (sdl.Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("no WebGL 2 canvas (") + sdl.GetError() + ")");
#endif
    // Attributes apply to windows and contexts made after them, so they are set before
    // CreateWindow.
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas; SDL neither resizes it nor scales it, and
    // the backing store is ours (FitCanvas).
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    window_ =
        sdl.CreateWindow("Volley", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         std::max(1, static_cast<int>(cssW)), std::max(1, static_cast<int>(cssH)), SDL_WINDOW_OPENGL);
#else
    // Fit the portrait screen into 90% of the desktop's usable height.
    SDL_Rect usable{0, 0, 1280, 720};
    // If the call fails without writing, the 1280 x 720 above is used. For a 1080 x 1920 screen on
    // a 1920 x 1080 desktop, height gives 0.506 and width 1.6; the smaller wins and the window is
    // about 546 x 972.
    sdl.GetDisplayUsableBounds(0, &usable);
    float scale = std::min(0.9f * static_cast<float>(usable.h) / static_cast<float>(logicalH_),
                           0.9f * static_cast<float>(usable.w) / static_cast<float>(logicalW_));
    // A screen that already fits is shown at its own size, not enlarged; the floors below keep a
    // tiny result usable.
    scale = std::min(scale, 1.0f);
    int w = std::max(90, static_cast<int>(static_cast<float>(logicalW_) * scale));
    int h = std::max(160, static_cast<int>(static_cast<float>(logicalH_) * scale));
    window_ = sdl.CreateWindow("Volley", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
#endif
    if (!window_) {
      // The message is copied before the clean-up calls, which may replace it. A constructor that
      // throws gets no destructor call, so SDL is shut down by hand here and below.
      std::string e = sdl.GetError();
      sdl.Quit();
      throw std::runtime_error("could not open a window (" + e + "); run with --headless");
    }
    context_ = sdl.GL_CreateContext(window_);
    if (!context_) {
      std::string e = sdl.GetError();
      sdl.DestroyWindow(window_);
      sdl.Quit();
      throw std::runtime_error("could not get an OpenGL ES 3 context (" + e + "); run with --headless");
    }
#ifndef __EMSCRIPTEN__
    // The first frame goes up at once; pacing to the display starts with the
    // second. (In the browser the animation frame paces.)
    sdl.GL_SetSwapInterval(0);
#endif
    // The first frame's time is measured from here.
    last_ = sdl.GetPerformanceCounter();
  }
  ~SdlBackend() override {
    // Controllers and the context go before the window, and Quit comes last, since it shuts down
    // what they all belong to.
    for (auto* c : controllers_) sdl.GameControllerClose(c);
    sdl.GL_DeleteContext(context_);
    sdl.DestroyWindow(window_);
    sdl.Quit();
  }

  Viewport sceneViewport() const override {
    int dw = 1, dh = 1;
    DrawableSize(dw, dh);
    // The largest centred rectangle of the logical aspect.
    float aspect = static_cast<float>(logicalW_) / static_cast<float>(logicalH_);
    // Tries the full width first and falls back to the full height when that is too tall. A 1000 x
    // 1000 drawable with a 1080 x 1920 screen would need a height of 1777, so it becomes 562 x
    // 1000 with x at 219.
    int w = dw, h = static_cast<int>(static_cast<float>(dw) / aspect);
    if (h > dh) {
      h = dh;
      w = static_cast<int>(static_cast<float>(dh) * aspect);
    }
    // Never below one pixel either way, because UpdateSafeArea and ToScreen divide by these sizes.
    return {(dw - w) / 2, (dh - h) / 2, std::max(1, w), std::max(1, h)};
  }

  float PumpEventsAndWait() override {
    SDL_Event e;
    while (sdl.PollEvent(&e)) Handle(e);
#ifdef __EMSCRIPTEN__
    // The browser calls once per animation frame: nothing to wait for.
    Uint64 now = sdl.GetPerformanceCounter();
    double dt = static_cast<double>(now - last_) / static_cast<double>(sdl.GetPerformanceFrequency());
    last_ = now;
    // Gets the raw gap, before it is trimmed below, so that it can tell a slow frame from a stall.
    FitCanvas(dt);
    // A gap this long is a hidden tab or a stalled page, not play: the game
    // goes on from where it was.
    if (dt > 0.25) dt = TargetFrameSeconds();
    // A gap of 0.15 s is cut to 0.1 s, while one of 3 s has already become a single target frame.
    return static_cast<float>(std::min(dt, 0.1));
#else
    // Pace to the target frame rate when vsync did not.
    double freq = static_cast<double>(sdl.GetPerformanceFrequency());
    double target = TargetFrameSeconds();
    double elapsed = static_cast<double>(sdl.GetPerformanceCounter() - last_) / freq;
    // At 60 a second with 10 ms gone, this sleeps 6 ms, the fraction dropped. The 1 ms of slack
    // keeps a frame that vsync has already paced from sleeping again.
    if (elapsed < target - 0.001) sdl.Delay(static_cast<Uint32>((target - elapsed) * 1000));
    Uint64 now = sdl.GetPerformanceCounter();
    double dt = static_cast<double>(now - last_) / freq;
    // Read after the sleep, so the step returned includes the wait. The cap lets a long stall move
    // the game on by 0.1 s at most.
    last_ = now;
    return static_cast<float>(std::min(dt, 0.1));
#endif
  }

  void SetSafeAreaInsets(float top, float right, float bottom, float left) override {
    // Kept in points rather than only converted, so UpdateSafeArea can work them out again when
    // the screen shape or the canvas changes.
    safePoints_ = {top, right, bottom, left};
    UpdateSafeArea();
  }

  void SetScreenSize(int width, int height) override {
    // Both sizes are divisors in the conversions, so they stay at one or more.
    logicalW_ = std::max(1, width);
    logicalH_ = std::max(1, height);
    // The scene's rectangle in the window moved, and the insets with it.
    UpdateSafeArea();
  }

  void Present(unsigned fbo, int width, int height) override {
    Viewport v = sceneViewport();
    int dw = 1, dh = 1;
    DrawableSize(dw, dh);
    // Framebuffer 0 is the window. All of it is cleared, so the bars around a letterboxed scene
    // come out black; the blit then fills only the scene's rectangle, scaling when the sizes
    // differ.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, dw, dh);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl.BlitFramebuffer(0, 0, width, height, v.x, v.y, v.x + v.width, v.y + v.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    sdl.GL_SwapWindow(window_);
#ifndef __EMSCRIPTEN__
    // Vsync is switched on once, after the first swap has gone through without waiting.
    if (!paced_) {
      sdl.GL_SetSwapInterval(1);
      paced_ = true;
    }
#endif
  }
  bool drawsToWindow() const override { return true; }

 private:
  void DrawableSize(int& w, int& h) const {
#ifdef __EMSCRIPTEN__
    // SDL does not see the backing store change under it (FitCanvas).
    emscripten_get_canvas_element_size("#canvas", &w, &h);
#else
    sdl.GL_GetDrawableSize(window_, &w, &h);
#endif
  }

  // The insets, given in window points from the window's edges, as screen
  // pixels of the scene (which may sit letterboxed inside the window).
  void UpdateSafeArea() {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    sdl.GetWindowSize(window_, &ww, &wh);
    DrawableSize(dw, dh);
#ifdef __EMSCRIPTEN__
    // Points are CSS pixels, whatever size SDL thinks the window is.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    ww = std::max(1, static_cast<int>(cssW));
    wh = std::max(1, static_cast<int>(cssH));
#endif
    // Drawable pixels per window point, 2 on a display with doubled density.
    const float sx = static_cast<float>(dw) / static_cast<float>(ww);
    const float sy = static_cast<float>(dh) / static_cast<float>(wh);
    const Viewport v = sceneViewport();
    const float toScreenX = static_cast<float>(logicalW_) / static_cast<float>(v.width);
    const float toScreenY = static_cast<float>(logicalH_) / static_cast<float>(v.height);
    ScreenInsets in;
    // A bar beside the scene uses up the inset first. With 50 points at 2 pixels each and a 40
    // pixel bar, 60 drawable pixels remain to be scaled to the screen; a bar wider than the inset
    // leaves zero.
    in.left = std::max(0.0f, safePoints_.left * sx - static_cast<float>(v.x)) * toScreenX;
    in.right = std::max(0.0f, safePoints_.right * sx - static_cast<float>(dw - v.x - v.width)) * toScreenX;
    // The viewport's y counts from the bottom, so v.y is the lower bar and what is left above the
    // scene is the upper one.
    in.bottom = std::max(0.0f, safePoints_.bottom * sy - static_cast<float>(v.y)) * toScreenY;
    in.top = std::max(0.0f, safePoints_.top * sy - static_cast<float>(dh - v.y - v.height)) * toScreenY;
    Screen::SetSafeArea(in);
  }

#ifdef __EMSCRIPTEN__
  // The canvas's backing store is its CSS size times the device's pixel
  // ratio, the ratio lowered a step whenever 20 frames in a row came slower
  // than 60 a second; it follows rotation and resizing.
  void FitCanvas(double frameSeconds) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    // A canvas without a size yet would make the division below meaningless.
    if (cssW < 1 || cssH < 1) return;
    // The limit is 1/55 s, not 1/60, so jitter around 60 does not count. A stall of 0.25 s or more
    // resets the count like a quick frame.
    if (frameSeconds > 1.0 / 55 && frameSeconds < 0.25)
      slowFrames_++;
    else
      slowFrames_ = 0;
    // The cap steps down 3, 2.25, 1.69, 1.27, 1 and never goes back up.
    if (slowFrames_ >= 20 && ratioCap_ > 1.0) {
      ratioCap_ = std::max(1.0, ratioCap_ * 0.75);
      slowFrames_ = 0;
    }
    // Past a 1440 x 2560 screen's worth of pixels a phone's GPU misses 60 fps.
    constexpr double kMostPixels = 1440.0 * 2560.0;
    // A 400 x 800 canvas at a device ratio of 3 may go up to 3.39 by pixel count, so it keeps 3
    // and gets a 1200 x 2400 store.
    double ratio = std::min({emscripten_get_device_pixel_ratio(), ratioCap_, std::sqrt(kMostPixels / (cssW * cssH))});
    ratio = std::max(ratio, 0.5);
    const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size("#canvas", &cw, &ch);
    // Setting a canvas's size wipes its contents even when nothing changes, so it is set only when
    // the size differs.
    if (cw != w || ch != h) {
      emscripten_set_canvas_element_size("#canvas", w, h);
      UpdateSafeArea();
    }
  }
  double ratioCap_ = 3.0;
  int slowFrames_ = 0;
#endif

  // Window points to logical screen pixels, (0, 0) lower-left.
  Vector2 ToScreen(float wx, float wy) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    sdl.GetWindowSize(window_, &ww, &wh);
    DrawableSize(dw, dh);
    float px = wx * static_cast<float>(dw) / static_cast<float>(ww);
    // Window y runs downwards and the screen's upwards. In a 540 x 960 window with a 1080 x 1920
    // drawable and screen, the point (270, 240) becomes (540, 1440).
    float py = (static_cast<float>(wh) - wy) * static_cast<float>(dh) / static_cast<float>(wh);
    Viewport v = sceneViewport();
    // Not clamped: a pointer over a bar lands outside the screen, below zero or past its size.
    return {(px - static_cast<float>(v.x)) * static_cast<float>(logicalW_) / static_cast<float>(v.width),
            (py - static_cast<float>(v.y)) * static_cast<float>(logicalH_) / static_cast<float>(v.height)};
  }
  Vector2 FingerToScreen(float nx, float ny) const {
    int ww = 1, wh = 1;
    // SDL gives finger positions as fractions of the window, so 0.5 in a window 540 points wide is
    // point 270.
    sdl.GetWindowSize(window_, &ww, &wh);
    return ToScreen(nx * static_cast<float>(ww), ny * static_cast<float>(wh));
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        if (Engine::Get()) Engine::Get()->RequestQuit();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // While a finger is tracked the mouse is ignored, so the two cannot fight over the single
        // pointer.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          Input::FeedPointerDown(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          Input::FeedPointerMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          Input::FeedPointerUp(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      // The first finger down is the primary pointer until it lifts.
      case SDL_FINGERDOWN:
        if (finger_ < 0) {
          finger_ = static_cast<long long>(e.tfinger.fingerId);
          Input::FeedPointerDown(FingerToScreen(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        // Other fingers do not match the tracked id, so their moves and lifts are dropped.
        if (finger_ == static_cast<long long>(e.tfinger.fingerId))
          Input::FeedPointerMove(FingerToScreen(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (finger_ == static_cast<long long>(e.tfinger.fingerId)) {
          Input::FeedPointerUp(FingerToScreen(e.tfinger.x, e.tfinger.y));
          finger_ = -1;
        }
        break;
      case SDL_KEYDOWN:
        // A held key is fed once, not at the keyboard's repeat rate.
        if (e.key.repeat) break;
        switch (e.key.keysym.sym) {
          case SDLK_r:
            Input::FeedKey(Key::R);
            break;
          case SDLK_SPACE:
            Input::FeedKey(Key::Space);
            break;
          case SDLK_ESCAPE:
            Input::FeedKey(Key::Escape);
            if (Engine::Get()) Engine::Get()->RequestQuit();
            break;
          case SDLK_F11:
            ToggleFullScreen();
            break;
          default:
            break;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, as GameControllerOpen wants. A pad sends button events
        // only once it is opened, and the destructor closes what is kept here.
        if (SDL_GameController* c = sdl.GameControllerOpen(e.cdevice.which)) controllers_.push_back(c);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        // A pad restarts with Back and confirms with A, like the keys.
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) Input::FeedKey(Key::R);
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) Input::FeedKey(Key::Space);
        break;
      default:
        break;
    }
  }

  void ToggleFullScreen() {
    // The desktop flag includes the plain full-screen bit, so either kind counts as full screen
    // and is left again.
    bool full = (sdl.GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl.SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  int logicalW_, logicalH_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  // The performance counter when the last PumpEventsAndWait finished measuring.
  Uint64 last_ = 0;
#ifndef __EMSCRIPTEN__
  bool paced_ = false;
#endif
  // The SDL id of the finger acting as the pointer, -1 when there is none.
  long long finger_ = -1;
  ScreenInsets safePoints_;
  std::vector<SDL_GameController*> controllers_;
};
}  // namespace

std::unique_ptr<RenderBackend> MakeWindowBackend(const EngineOptions& o) {
  drawing_libraries::Open();
  return std::make_unique<SdlBackend>(o);
}
std::unique_ptr<RenderBackend> MakeOffscreenBackend(const EngineOptions& o) {
#ifdef __EMSCRIPTEN__
  (void)o;
  throw std::runtime_error("offscreen drawing (--screenshot, --strip) is not there in the browser");
#else
  drawing_libraries::Open();
  return std::make_unique<EglBackend>(o);
#endif
}

}  // namespace volley
