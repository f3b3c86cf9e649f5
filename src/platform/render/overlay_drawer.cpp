/*
 * Draws a frame of interface quads over whatever framebuffer is bound, with one shader program for
 * rounded boxes, pictures and distance-field glyphs. The first Draw that has vertices runs Setup,
 * which builds the program, the vertex layout and the atlas texture for later frames to reuse.
 * Each Draw uploads the atlas if its version changed, streams the vertices into one buffer and
 * issues one draw call per batch, while PictureTexture makes a picture's GL texture on first use.
 * The destructor deletes the handles unless the context was reported gone.
 */
#include "platform/render/overlay_drawer.h"

#include <cmath>
#include <cstddef>

#include "platform/core/picture.h"
#include "platform/render/internal/drawing_libraries.h"
#include "platform/render/internal/gl_program.h"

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
  // With GL's default row alignment of 4, a one-byte-per-texel image whose width is not a multiple
  // of 4 would be read skewed.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return t;
}
// Positions are in layout pixels from the bottom left: with uScreen at 800 by 600, (400, 300)
// lands at clip (0, 0) and (0, 0) at (-1, -1).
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

// vParams.x picks the branch: below 0.5 a plain box, above 1.5 a box tinted by uPicture, between
// them a glyph. For boxes yz are the half extents and w the corner radius; alpha is 0.5 on the
// outline and reaches 0 half a pixel outside. For glyphs y is the outline width and z the edge
// softness, which must be above 0 because smoothstep is undefined for equal edges.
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

}  // namespace

void OverlayDrawer::Setup(int atlasSize) {
  GlProgram p = BuildProgram("interface", kVertex, kFragment, {"uScreen", "uAtlas", "uPicture"});
  program_ = p.id;
  uScreen_ = p.uniforms[0];
  uAtlas_ = p.uniforms[1];
  uPicture_ = p.uniforms[2];
  gl.GenVertexArrays(1, &vao_);
  gl.GenBuffers(1, &vbo_);
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(OverlayVertex);
  // Entry i feeds shader location i, so the order must match the layout lines in kVertex. The last
  // entry starts at mode and takes p1 to p3 with it.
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
  texture_ = NewTexture(GL_R8, atlasSize, atlasSize, GL_RED, nullptr);
}

// The cache is keyed by address, so a picture's pixels are read only the first time it is drawn.
unsigned OverlayDrawer::PictureTexture(const Picture* p) {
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

void OverlayDrawer::Draw(const OverlayFrame& frame, const OverlayAtlas& atlas, float layoutWidth, float layoutHeight,
                         int widthPx, int heightPx) {
  drawCalls_ = 0;
  if (frame.vertices.empty()) return;
  if (!program_) Setup(atlas.size);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, texture_);
  if (uploadedAtlas_ != atlas.version) {
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas.size, atlas.size, GL_RED, GL_UNSIGNED_BYTE, atlas.bytes->data());
    uploadedAtlas_ = atlas.version;
  }
  gl.UseProgram(program_);
  gl.Uniform2f(uScreen_, layoutWidth, layoutHeight);
  gl.Uniform1i(uAtlas_, 0);
  gl.Uniform1i(uPicture_, 1);
  gl.Viewport(0, 0, widthPx, heightPx);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
  // 1, where the colour factors would give 0.75.
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.vertices.size() * sizeof(OverlayVertex)),
                frame.vertices.data(), GL_STREAM_DRAW);
  for (const OverlayBatch& b : frame.batches) {
    // Unit 1 is selected first because PictureTexture may bind a new texture, which would
    // otherwise replace the atlas on unit 0.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, b.picture ? PictureTexture(b.picture) : texture_);
    gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    drawCalls_++;
  }
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindVertexArray(0);
}

OverlayDrawer::~OverlayDrawer() {
  if (contextGone_ || !program_) return;
  gl.DeleteProgram(program_);
  gl.DeleteBuffers(1, &vbo_);
  gl.DeleteVertexArrays(1, &vao_);
  gl.DeleteTextures(1, &texture_);
  for (auto& [p, t] : pictures_) gl.DeleteTextures(1, &t);
}

}  // namespace volley
