#include "platform/interface/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"
#include "platform/interface/interface.h"

namespace volley {

namespace {
enum Mode { kShape = 0, kGlyph = 1, kPicture = 2 };

void PushQuad(std::vector<OverlayVertex>& out, const ScreenRect& q, Vector2 uvMin, Vector2 uvMax, Color c, Color c2,
              Vector2 center, float mode, float p1, float p2, float p3) {
  // uvMin is the top-left texel (atlas rows run downward).
  OverlayVertex corners[4] = {
      {q.x, q.y, uvMin.x, uvMax.y, c.r, c.g, c.b, c.a, c2.r, c2.g, c2.b, c2.a, q.x - center.x, q.y - center.y, mode, p1,
       p2, p3},
      {q.x + q.width, q.y, uvMax.x, uvMax.y, c.r, c.g, c.b, c.a, c2.r, c2.g, c2.b, c2.a, q.x + q.width - center.x,
       q.y - center.y, mode, p1, p2, p3},
      {q.x + q.width, q.y + q.height, uvMax.x, uvMin.y, c.r, c.g, c.b, c.a, c2.r, c2.g, c2.b, c2.a,
       q.x + q.width - center.x, q.y + q.height - center.y, mode, p1, p2, p3},
      {q.x, q.y + q.height, uvMin.x, uvMin.y, c.r, c.g, c.b, c.a, c2.r, c2.g, c2.b, c2.a, q.x - center.x,
       q.y + q.height - center.y, mode, p1, p2, p3},
  };
  static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int i : kOrder) out.push_back(corners[i]);
}

Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

void AddImage(const Image& img, std::vector<OverlayVertex>& out, const Picture*& picture) {
  InterfaceRect* r = img.rect();
  if (!r) return;
  ScreenRect full = r->screenRect();
  ScreenRect drawn = img.FilledRect();
  if (drawn.width <= 0 || drawn.height <= 0) return;
  Color c = img.color;
  if (auto* b = img.GetComponent<Button>(); b && b->pressed()) c = Times(c, b->pressedTint);
  if (c.a <= 0) return;
  float hx = full.width * 0.5f, hy = full.height * 0.5f;
  float radius = 0;
  if (img.shape == ImageShape::RoundedRect)
    radius = std::min(img.cornerRadius * ScaleFactorFor(img.object()), std::min(hx, hy));
  else if (img.shape == ImageShape::Circle)
    radius = std::min(hx, hy);
  // The shape stays that of the whole rectangle; the fill only cuts it, and
  // the picture is cut with it rather than squeezed.
  if (img.picture) {
    picture = img.picture;
    // Picture rows start at the bottom, so v runs up with the screen.
    Vector2 uvMin{(drawn.x - full.x) / full.width, (drawn.y + drawn.height - full.y) / full.height};
    Vector2 uvMax{(drawn.x + drawn.width - full.x) / full.width, (drawn.y - full.y) / full.height};
    PushQuad(out, drawn, uvMin, uvMax, c, c, full.center(), kPicture, hx, hy, radius);
  } else {
    PushQuad(out, drawn, {0, 0}, {0, 0}, c, c, full.center(), kShape, hx, hy, radius);
  }
}

void AddText(const Text& t, std::vector<OverlayVertex>& out) {
  if (t.text.empty()) return;
  TextLayout layout = t.Layout();
  float s = ScaleFactorFor(t.object());
  float pixelSize = t.fontSize * s;
  float k = pixelSize / static_cast<float>(Font::kBakeSize);
  // Distance-field units (0..1) per screen pixel.
  float unit = 0.5f / (static_cast<float>(Font::kBakePadding) * k);
  float smoothing = std::min(0.25f, unit * 0.7f);
  float outline = std::min(t.outlineWidth * s * unit, 0.45f - smoothing);
  auto emit = [&](Vector2 offset, Color fill, Color edge, float edgeWidth) {
    for (auto& g : layout.glyphs) {
      if (g.quad.width <= 0) continue;
      ScreenRect q = g.quad;
      q.x += offset.x;
      q.y += offset.y;
      PushQuad(out, q, g.uvMin, g.uvMax, fill, edge, q.center(), kGlyph, edgeWidth, smoothing, 0);
    }
  };
  if ((t.shadowOffset.x != 0 || t.shadowOffset.y != 0) && t.shadowColor.a > 0) {
    Color sc = t.shadowColor;
    sc.a *= t.color.a;
    Color so = sc;
    emit({t.shadowOffset.x * s, t.shadowOffset.y * s}, sc, so, std::max(outline, 0.0f));
  }
  Color edge = t.outlineColor;
  edge.a *= t.color.a;
  // Every outline before any fill, so a close neighbour's outline never
  // covers a letter.
  if (outline > 0 && t.outlineWidth > 0) emit({0, 0}, edge, edge, outline);
  emit({0, 0}, t.color, edge, 0);
}

}  // namespace

OverlayFrame BuildOverlay() {
  OverlayFrame f;
  for (Graphic* g : Interface::DrawOrder()) {
    size_t before = f.vertices.size();
    const Picture* picture = nullptr;
    if (auto* img = dynamic_cast<Image*>(g))
      AddImage(*img, f.vertices, picture);
    else if (auto* t = dynamic_cast<Text*>(g))
      AddText(*t, f.vertices);
    size_t added = f.vertices.size() - before;
    if (!added) continue;
    // Shapes and glyphs never sample the picture, so only a second,
    // different picture splits the batch.
    if (f.batches.empty() || (picture && f.batches.back().picture && f.batches.back().picture != picture)) {
      f.batches.push_back({picture, before, added});
    } else {
      if (picture) f.batches.back().picture = picture;
      f.batches.back().count += added;
    }
  }
  return f;
}

std::vector<OverlayVertex> BuildOverlayVertices() { return BuildOverlay().vertices; }

void OverlayRenderer::DrawOverlay(int widthPx, int heightPx) {
  OverlayFrame frame = BuildOverlay();
  // The font is only reached when there is something to draw.
  OverlayAtlas atlas;
  if (!frame.vertices.empty()) {
    Font& font = Font::Default();
    atlas = {&font.atlas(), Font::kAtlasSize, font.atlasVersion()};
  }
  // Layout is in logical screen pixels; the drawable may be larger.
  float w = Screen::width() > 0 ? static_cast<float>(Screen::width()) : static_cast<float>(widthPx);
  float h = Screen::height() > 0 ? static_cast<float>(Screen::height()) : static_cast<float>(heightPx);
  drawer_.Draw(frame, atlas, w, h, widthPx, heightPx);
}

}  // namespace volley
