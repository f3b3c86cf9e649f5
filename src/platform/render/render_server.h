// Drawing: the window or offscreen backend, the frame's draw of every
// renderer, the overlay passes and screenshots. Made only when the engine
// draws (a window, or headless with --screenshot); pure headless runs never
// touch GL, and everything else in this module works without it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace volley {

// Drawn after the 3D scene each frame with the GL context current, depth test
// off, alpha blending on (premultiplied off: src alpha, one minus src alpha)
// and the viewport covering the whole drawable.
class OverlayPass {
 public:
  virtual ~OverlayPass() = default;
  virtual void DrawOverlay(int widthPx, int heightPx) = 0;
};

struct DrawStats {
  int drawCalls = 0;        // GL draw calls: sky, shadow pass and scene, overlays not counted
  int shadowDrawCalls = 0;  // of which in the sun's shadow pass
  int instances = 0;        // mesh renderers drawn
  int triangles = 0;        // both passes
};

class RenderBackend;
class SceneDrawer;
struct RenderTarget;

class RenderServer : public Server {
 public:
  enum class Mode { Window, Offscreen };
  // Throws std::runtime_error with a one-line reason when no GL can be had
  // (no display for a window, no EGL device offscreen).
  RenderServer(const EngineOptions& options, Mode mode);
  ~RenderServer() override;

  // The engine's drawing server, or null when the engine does not draw.
  static RenderServer* Get();

  void Draw() override;

  void AddOverlayPass(OverlayPass* pass);
  void RemoveOverlayPass(OverlayPass* pass);

  // Reads the last drawn frame back into a PNG; false with the reason in
  // `error`, or in the log when no `error` is given.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
  // The last drawn frame as opaque RGBA rows, top row first.
  bool ReadFrame(std::vector<unsigned char>& rgbaTopDown, int& width, int& height);

  // Window mode: feeds SDL events to Input (pointer in logical screen pixels,
  // (0, 0) lower-left; R, Esc, F11, window close), waits for the target
  // frame rate and returns the real time since the last call, capped at 0.1 s.
  // Offscreen it returns 1 / target frame rate at once.
  float PumpEventsAndWait();
  // The window's edges the interface keeps clear of (a notch, rounded
  // corners), in window points (CSS pixels in the browser).
  void SetSafeAreaInsets(float top, float right, float bottom, float left);
  // A new shape for the game's screen while it runs (a resized page): the
  // scene and the interface take it from the next frame.
  void SetScreenSize(int width, int height);

  Mode mode() const { return mode_; }
  int drawableWidth() const;
  int drawableHeight() const;
  const DrawStats& lastFrameStats() const { return stats_; }
  int drawCallsLastFrame() const { return stats_.drawCalls; }
  long long framesDrawn() const { return framesDrawn_; }
  // The GL depth texture of the last frame (for cameras in depth mode).
  unsigned depthTexture() const;

 private:
  Mode mode_;
  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<SceneDrawer> drawer_;
  std::unique_ptr<RenderTarget> target_;
  std::vector<OverlayPass*> overlays_;
  DrawStats stats_;
  long long framesDrawn_ = 0;
};

}  // namespace volley
