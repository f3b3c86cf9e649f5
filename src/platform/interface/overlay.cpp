#include "platform/interface/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/picture.h"
#include "platform/interface/interface.h"
#include "platform/render/drawing_libraries.h"

namespace volley {

namespace {
// A linearly filtered, edge-clamped texture of tightly packed bytes, left bound.
GLuint NewTexture(GLint internalFormat, int width, int height, GLenum format, const void* pixels) {
  GLuint t = 0;
  gl.GenTextures(1, &t);
  gl.BindTexture(GL_TEXTURE_2D, t);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return t;
}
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

const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aEdge;
layout(location = 4) in vec2 aLocal;
layout(location = 5) in vec4 aParams;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vEdge;
out vec2 vLocal;
out vec4 vParams;
void main() {
  vUv = aUv; vColor = aColor; vEdge = aEdge; vLocal = aLocal; vParams = aParams;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 300 es
// Pixel offsets run to the thousands: half floats would blur the edges.
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vEdge;
in vec2 vLocal;
in vec4 vParams;
uniform sampler2D uAtlas;
uniform sampler2D uPicture;
out vec4 outColor;
void main() {
  if (vParams.x < 0.5 || vParams.x > 1.5) {
    // Rounded box distance; radius 0 is a plain rectangle.
    vec2 half_ = vParams.yz;
    float r = vParams.w;
    vec2 q = abs(vLocal) - half_ + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float a = clamp(0.5 - d, 0.0, 1.0);
    vec4 c = vParams.x > 1.5 ? vColor * texture(uPicture, vUv) : vColor;
    outColor = vec4(c.rgb, c.a * a);
  } else {
    float dist = texture(uAtlas, vUv).r;
    float s = vParams.z;
    float fill = smoothstep(0.5 - s, 0.5 + s, dist);
    float edgeW = vParams.y;
    float edge = edgeW > 0.0 ? smoothstep(0.5 - edgeW - s, 0.5 - edgeW + s, dist) : 0.0;
    // The fill over its outline.
    float fa = vColor.a * fill;
    float ea = vEdge.a * edge * (1.0 - fa);
    float a = fa + ea;
    vec3 rgb = a > 0.0 ? (vColor.rgb * fa + vEdge.rgb * ea) / a : vColor.rgb;
    outColor = vec4(rgb, a);
  }
}
)";

unsigned Compile(GLenum kind, const char* src) {
  GLuint s = gl.CreateShader(kind);
  gl.ShaderSource(s, 1, &src, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string("interface shader: ") + log);
    gl.DeleteShader(s);
    return 0;
  }
  return s;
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

bool OverlayRenderer::Setup() {
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) return false;
  program_ = gl.CreateProgram();
  gl.AttachShader(program_, vs);
  gl.AttachShader(program_, fs);
  gl.LinkProgram(program_);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    Log::Error("interface shader: the program does not link");
    return false;
  }
  uScreen_ = gl.GetUniformLocation(program_, "uScreen");
  uAtlas_ = gl.GetUniformLocation(program_, "uAtlas");
  uPicture_ = gl.GetUniformLocation(program_, "uPicture");
  gl.GenVertexArrays(1, &vao_);
  gl.GenBuffers(1, &vbo_);
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(OverlayVertex);
  struct Attr {
    GLint size;
    size_t offset;
  } attrs[] = {{2, offsetof(OverlayVertex, x)},  {2, offsetof(OverlayVertex, u)},  {4, offsetof(OverlayVertex, r)},
               {4, offsetof(OverlayVertex, r2)}, {2, offsetof(OverlayVertex, lx)}, {4, offsetof(OverlayVertex, mode)}};
  for (GLuint i = 0; i < 6; i++) {
    gl.EnableVertexAttribArray(i);
    gl.VertexAttribPointer(i, attrs[i].size, GL_FLOAT, GL_FALSE, stride,
                           // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                           reinterpret_cast<const void*>(attrs[i].offset));
  }
  gl.BindVertexArray(0);
  texture_ = NewTexture(GL_R8, Font::kAtlasSize, Font::kAtlasSize, GL_RED, nullptr);
  return true;
}

unsigned OverlayRenderer::PictureTexture(const Picture* p) {
  auto it = pictures_.find(p);
  if (it != pictures_.end()) return it->second;
  std::vector<unsigned char> rgba(static_cast<size_t>(p->width()) * static_cast<size_t>(p->height()) * 4);
  size_t i = 0;
  // Row 0 is the bottom row, as GL wants it.
  for (int y = 0; y < p->height(); y++)
    for (int x = 0; x < p->width(); x++) {
      Color c = p->GetPixel(x, y);
      for (float v : {c.r, c.g, c.b, c.a}) rgba[i++] = static_cast<unsigned char>(std::lround(Clamp01(v) * 255));
    }
  GLuint t = NewTexture(GL_RGBA8, p->width(), p->height(), GL_RGBA, rgba.data());
  pictures_[p] = t;
  return t;
}

void OverlayRenderer::DrawOverlay(int widthPx, int heightPx) {
  drawCalls_ = 0;
  if (failed_) return;
  OverlayFrame frame = BuildOverlay();
  if (frame.vertices.empty()) return;
  if (!program_ && !Setup()) {
    failed_ = true;
    return;
  }
  Font& font = Font::Default();
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  if (uploadedAtlas_ != font.atlasVersion()) {
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                     font.atlas().data());
    uploadedAtlas_ = font.atlasVersion();
  }
  gl.UseProgram(program_);
  // Layout is in logical screen pixels; the drawable may be larger.
  float w = Screen::width() > 0 ? static_cast<float>(Screen::width()) : static_cast<float>(widthPx);
  float h = Screen::height() > 0 ? static_cast<float>(Screen::height()) : static_cast<float>(heightPx);
  gl.Uniform2f(uScreen_, w, h);
  gl.Uniform1i(uAtlas_, 0);
  gl.Uniform1i(uPicture_, 1);
  gl.Viewport(0, 0, widthPx, heightPx);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.vertices.size() * sizeof(OverlayVertex)),
                frame.vertices.data(), GL_STREAM_DRAW);
  for (const OverlayBatch& b : frame.batches) {
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, b.picture ? PictureTexture(b.picture) : texture_);
    gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    drawCalls_++;
  }
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindVertexArray(0);
}

OverlayRenderer::~OverlayRenderer() {
  if (contextGone_ || !program_) return;
  gl.DeleteProgram(program_);
  gl.DeleteBuffers(1, &vbo_);
  gl.DeleteVertexArrays(1, &vao_);
  gl.DeleteTextures(1, &texture_);
  for (auto& [p, t] : pictures_) gl.DeleteTextures(1, &t);
}

}  // namespace volley
