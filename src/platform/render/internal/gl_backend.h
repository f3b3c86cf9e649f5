// Where frames go: an SDL window or an EGL surfaceless context, both drawing
// into a framebuffer object that the window then shows. Internal to the module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace volley {

struct Viewport {
  int x = 0, y = 0, width = 1, height = 1;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // The area the scene is drawn into (the 9:16 part of a window).
  virtual Viewport sceneViewport() const = 0;
  // Events since the last call, then waiting for the frame rate; real seconds, capped.
  virtual float PumpEventsAndWait() = 0;
  // Shows the frame (window: blits `fbo` into the window and swaps).
  virtual void Present(unsigned fbo, int width, int height) = 0;
  virtual bool drawsToWindow() const = 0;
  // Window edges the interface keeps clear of, in window points.
  virtual void SetSafeAreaInsets(float /*top*/, float /*right*/, float /*bottom*/, float /*left*/) {}
  // The game's screen changed shape (Screen::SetSize already holds it).
  virtual void SetScreenSize(int /*width*/, int /*height*/) {}
};

// Throw std::runtime_error with a one-line reason.
std::unique_ptr<RenderBackend> MakeWindowBackend(const EngineOptions& options);
std::unique_ptr<RenderBackend> MakeOffscreenBackend(const EngineOptions& options);

}  // namespace volley
