// The interface raycast and event handling, and the server that draws every
// canvas over the 3D scene.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"

namespace volley {

struct InterfaceHit {
  SceneObject* object = nullptr;  // the widget's object; its tag is the game's business
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  int depth = 0;  // drawing position: higher is drawn later, on top
};

class Interface {
 public:
  // Every raycast-target image or text under the point, on active objects
  // of active canvases, topmost first: canvases by descending sortOrder,
  // then reverse drawing order (later siblings and children before what
  // they cover).
  static std::vector<InterfaceHit> RaycastAll(Vector2 screenPx);
  static void RaycastAll(Vector2 screenPx, std::vector<InterfaceHit>& out);
  // Active canvases in drawing order.
  static std::vector<Canvas*> Canvases();
  // Every visible graphic of the active canvases, in drawing order.
  static std::vector<Graphic*> DrawOrder();
  // The button a hit belongs to: on the hit object or its nearest ancestor.
  static Button* ButtonOf(const InterfaceHit& hit);
  // Button taps from this frame's Input; runs once per frame however often
  // it is called (the first active canvas calls it).
  static void ProcessPointer();
  static void ResetPointer();
};

class RenderServer;
class OverlayRenderer;

// Draws the canvases through the render server's overlay hook when there is
// one; headless there is none and everything else still works.
class InterfaceServer : public Server {
 public:
  explicit InterfaceServer(RenderServer* render);
  ~InterfaceServer() override;
  void SceneLoaded() override;
  // Draw calls of the last drawn frame.
  int lastDrawCalls() const;

 private:
  RenderServer* render_ = nullptr;
  std::unique_ptr<OverlayRenderer> overlay_;
};

}  // namespace volley
