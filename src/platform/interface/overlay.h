// Inside the module: every canvas as one frame of batched quads, drawn by
// render's overlay drawer. Not for game code.
#pragma once

#include <vector>

#include "platform/interface/widgets.h"
#include "platform/render/overlay_drawer.h"
#include "platform/render/render_server.h"

namespace volley {

OverlayFrame BuildOverlay();
std::vector<OverlayVertex> BuildOverlayVertices();

class OverlayRenderer : public OverlayPass {
 public:
  void DrawOverlay(int widthPx, int heightPx) override;
  int lastDrawCalls() const { return drawer_.lastDrawCalls(); }
  // The GL context is gone: drop handles without deleting them.
  void Abandon(bool contextGone) { drawer_.Abandon(contextGone); }

 private:
  OverlayDrawer drawer_;
};

}  // namespace volley
