// The GL side of the interface: one frame's quads, already batched, drawn
// over the scene with the glyph atlas and the pictures they sample. The
// interface module builds the frames (platform/interface/overlay.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace volley {

class Picture;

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
// The glyph atlas: `size` by `size` bytes of distance field, uploaded
// again whenever `version` changes.
struct OverlayAtlas {
  const std::vector<uint8_t>* bytes = nullptr;
  int size = 0;
  uint64_t version = 0;
};

class OverlayDrawer {
 public:
  OverlayDrawer() = default;
  ~OverlayDrawer();
  OverlayDrawer(const OverlayDrawer&) = delete;
  OverlayDrawer& operator=(const OverlayDrawer&) = delete;

  // Draws `frame` into a drawable of `widthPx` by `heightPx`, laid out in
  // `layoutWidth` by `layoutHeight` logical pixels. Builds its program on the
  // first frame with something to draw; throws when GL refuses the shaders.
  void Draw(const OverlayFrame& frame, const OverlayAtlas& atlas, float layoutWidth, float layoutHeight, int widthPx,
            int heightPx);
  int lastDrawCalls() const { return drawCalls_; }
  // The GL context is gone: drop handles without deleting them.
  void Abandon(bool contextGone) { contextGone_ = contextGone; }

 private:
  void Setup(int atlasSize);
  unsigned PictureTexture(const Picture* p);
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
  uint64_t uploadedAtlas_ = ~0ull;
  bool contextGone_ = false;
  int drawCalls_ = 0;
  int uScreen_ = -1, uAtlas_ = -1, uPicture_ = -1;
  std::map<const Picture*, unsigned> pictures_;
};

}  // namespace volley
