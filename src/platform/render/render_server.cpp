/*
 * Runs the drawing of a frame: the scene goes into an off-screen target, overlay passes draw on
 * top, and the backend presents the result. The constructor makes the backend, the scene drawer
 * and a target sized to the backend's viewport, then publishes the server for Get. ReadFrame and
 * SaveScreenshot read that same target, so they return what the last Draw left there. The factory
 * at the end picks window or off-screen mode, or makes no server for a headless run without
 * off-screen drawing.
 */
#include "platform/render/render_server.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"
#include "platform/render/camera.h"
#include "platform/render/internal/drawing_libraries.h"
#include "platform/render/internal/gl_backend.h"
#include "platform/render/internal/scene_drawer.h"

namespace volley {

namespace {
// The most recently constructed server, not owned. The destructor clears it only when it still
// points to the server being destroyed, so a newer one stays reachable.
RenderServer* gServer = nullptr;
}

// The scene's target: colour and a depth texture (cameras may ask for depth).
struct RenderTarget {
  // Zero means no object. There is no destructor, so the owner must call Release. Depth is a
  // texture rather than a renderbuffer so that shaders can sample it.
  unsigned fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  void Resize(int w, int h) {
    // A change of size replaces the GL objects, so callers should ask for depthTexture() again
    // each frame instead of keeping the handle.
    if (w == width && h == height && fbo) return;
    Release();
    width = w;
    height = h;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.GenRenderbuffers(1, &color);
    gl.BindRenderbuffer(GL_RENDERBUFFER, color);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    gl.GenTextures(1, &depth);
    gl.BindTexture(GL_TEXTURE_2D, depth);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // The default minifying filter expects mipmaps; with only level 0 present, the texture would
    // be incomplete when sampled.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw std::runtime_error("the drawing framebuffer of " + std::to_string(w) + "x" + std::to_string(h) +
                               " is not complete");
  }
  void Release() {
    if (fbo) gl.DeleteFramebuffers(1, &fbo);
    if (color) gl.DeleteRenderbuffers(1, &color);
    if (depth) gl.DeleteTextures(1, &depth);
    fbo = color = depth = 0;
  }
};

RenderServer::RenderServer(const EngineOptions& options, Mode mode) : mode_(mode) {
  backend_ = mode == Mode::Window ? MakeWindowBackend(options) : MakeOffscreenBackend(options);
  drawer_ = std::make_unique<SceneDrawer>();
  target_ = std::make_unique<RenderTarget>();
  Viewport v = backend_->sceneViewport();
  target_->Resize(v.width, v.height);
  gServer = this;
}

RenderServer::~RenderServer() {
  if (gServer == this) gServer = nullptr;
  // Both are released in the body because members, backend_ among them, are destroyed only after
  // it ends.
  target_->Release();
  drawer_.reset();
}

RenderServer* RenderServer::Get() { return gServer; }

// Null and repeated passes are ignored. Passes draw in the order they were added and are not
// owned, so each must be removed before it is destroyed.
void RenderServer::AddOverlayPass(OverlayPass* pass) {
  if (pass && std::find(overlays_.begin(), overlays_.end(), pass) == overlays_.end()) overlays_.push_back(pass);
}

void RenderServer::RemoveOverlayPass(OverlayPass* pass) {
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), pass), overlays_.end());
}

int RenderServer::drawableWidth() const { return target_->width; }
int RenderServer::drawableHeight() const { return target_->height; }
unsigned RenderServer::depthTexture() const { return target_->depth; }

float RenderServer::PumpEventsAndWait() { return backend_->PumpEventsAndWait(); }
void RenderServer::SetSafeAreaInsets(float top, float right, float bottom, float left) {
  backend_->SetSafeAreaInsets(top, right, bottom, left);
}

void RenderServer::SetScreenSize(int width, int height) {
  Screen::SetSize(width, height);
  backend_->SetScreenSize(width, height);
}

void RenderServer::Draw() {
  Viewport v = backend_->sceneViewport();
  target_->Resize(v.width, v.height);
  gl.BindFramebuffer(GL_FRAMEBUFFER, target_->fbo);
  stats_ = drawer_->Draw(target_->width, target_->height);
  // Overlays start from this state. It is set once before the loop, so whatever one pass changes
  // carries over to the next.
  gl.Viewport(0, 0, target_->width, target_->height);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A pass may remove itself while drawing.
  std::vector<OverlayPass*> passes = overlays_;
  // The copy keeps the iteration valid when overlays_ changes, and the lookup skips a pass that an
  // earlier one removed in this frame. A pass added while drawing waits for the next frame.
  for (OverlayPass* p : passes)
    if (std::find(overlays_.begin(), overlays_.end(), p) != overlays_.end())
      p->DrawOverlay(target_->width, target_->height);
  gl.Disable(GL_BLEND);
  backend_->Present(target_->fbo, target_->width, target_->height);
  framesDrawn_++;
}

// The output arguments are written only after the read has succeeded, so on failure they keep
// their old values.
bool RenderServer::ReadFrame(std::vector<unsigned char>& rgbaTopDown, int& width, int& height) {
  int w = target_->width, h = target_->height;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, target_->fbo);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
    Log::Error("reading the frame back failed (GL error " + std::to_string(e) + ")");
    return false;
  }
  // GL rows run bottom-up; pictures top-down.
  rgbaTopDown.resize(pixels.size());
  size_t row = static_cast<size_t>(w) * 4;
  // With a height of 3, GL's row 0 is copied to row 2 and row 2 to row 0.
  for (int y = 0; y < h; y++)
    std::copy_n(pixels.data() + static_cast<size_t>(y) * row, row,
                rgbaTopDown.data() + static_cast<size_t>(h - 1 - y) * row);
  // Opaque pixels: overlays may leave alpha below one.
  for (size_t i = 3; i < rgbaTopDown.size(); i += 4) rgbaTopDown[i] = 255;
  width = w;
  height = h;
  return true;
}

bool RenderServer::SaveScreenshot(const std::string& path, std::string* error) {
  std::vector<unsigned char> pixels;
  int w = 0, h = 0;
  std::string why;
  if (!ReadFrame(pixels, w, h))
    why = "no frame to read";
  else if (Picture::WritePng(path, w, h, pixels.data(), &why))
    return true;
  // A caller that passes an error string gets the reason there and this method logs nothing
  // itself; otherwise the reason goes to the log.
  if (error)
    *error = why;
  else
    Log::Error("screenshot " + path + ": " + why);
  return false;
}

namespace {
std::unique_ptr<Server> MakeRenderServer(const EngineOptions& o) {
  // Off-screen mode needs both flags: without headless the server opens in window mode, whatever
  // offscreen says.
  if (o.headless && !o.offscreen) return nullptr;
  return std::make_unique<RenderServer>(o, o.headless ? RenderServer::Mode::Offscreen : RenderServer::Mode::Window);
}
// Initialising this constant registers the factory as a side effect, so nothing needs to read its
// value.
const bool kRegistered = RegisterServerFactory("render", 100, &MakeRenderServer);
}  // namespace

}  // namespace volley
