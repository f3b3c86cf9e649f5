// Inside the module: the GL side of the interface, one batched draw of
// every canvas. Not for game code.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/interface/widgets.h"
#include "platform/render/render_server.h"

namespace volley {

// One corner of a quad: where, which atlas texel, colours, the point
// relative to the shape's centre and what the fragment shader does with it.
struct OverlayVertex {
  float x, y;
  float u, v;
  float r, g, b, a;
  float r2, g2, b2, a2;  // outline colour for glyphs
  float lx, ly;          // pixels from the shape's centre
  float mode, p1, p2, p3;
};

// A run of vertices drawn with one picture (or with the glyph atlas only).
struct OverlayBatch {
  const Picture* picture = nullptr;
  size_t first = 0, count = 0;
};

// One frame's interface in drawing order; pure CPU so the batching can be
// checked without GL. A new batch starts only where the picture changes.
struct OverlayFrame {
  std::vector<OverlayVertex> vertices;
  std::vector<OverlayBatch> batches;
};
OverlayFrame BuildOverlay();
std::vector<OverlayVertex> BuildOverlayVertices();

class OverlayRenderer : public OverlayPass {
 public:
  OverlayRenderer() = default;
  ~OverlayRenderer() override;
  void DrawOverlay(int widthPx, int heightPx) override;
  int lastDrawCalls() const { return drawCalls_; }
  // The GL context is gone: drop handles without deleting them.
  void Abandon(bool contextGone) { contextGone_ = contextGone; }

 private:
  bool Setup();
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
  uint64_t uploadedAtlas_ = ~0ull;
  bool failed_ = false, contextGone_ = false;
  int drawCalls_ = 0;
  int uScreen_ = -1, uAtlas_ = -1, uPicture_ = -1;
  std::map<const Picture*, unsigned> pictures_;
  unsigned PictureTexture(const Picture* p);
};

}  // namespace volley
