/*
 * Draws one frame of the live scene in passes whose order matters: sky, the sun's depth, opaque
 * then blended meshes, and last the unlit effects. Draw gathers the enabled renderers anew each
 * time, sorts their parts by key and writes all instances into one shared buffer, so each batch
 * costs one instanced call however many bodies it holds. The shadow and mesh passes read the same
 * batches; casters lie first in each, so the shadow pass draws just the front of the run. Without
 * a main camera only the sky is drawn.
 */
#include "platform/render/internal/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/core/scene.h"
#include "platform/render/body_renderer.h"
#include "platform/render/camera.h"
#include "platform/render/internal/drawing_libraries.h"
#include "platform/render/internal/gl_program.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/particle_system_renderer.h"
#include "platform/render/renderer.h"

namespace volley {

namespace {
// Locations 0 and 1 advance per vertex and 2 to 9 per instance, as MakeMeshes sets them up: four
// columns of the model matrix, the colour, three columns of the normal matrix. vScale is the world
// length of a local unit in x and z, which lets Ground measure its border in world units: at local
// x 4.8 with a scale of 3 the edge is 0.6 away, inside the dark 0.9 band.
const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec3 aN0;
layout(location = 8) in vec3 aN1;
layout(location = 9) in vec3 aN2;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vLocal;
out vec4 vShadow;
flat out vec2 vScale;
void main() {
  vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(aN0, aN1, aN2) * aNormal;
  vColor = aColor;
  vLocal = aPos;
  vScale = vec2(length(aM0.xyz), length(aM2.xyz));
  vShadow = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";
// Flat shading takes the face normal from the screen-space slope of the
// world position, so meshes need no split vertices. The sun is filtered
// through the shadow map (four hardware-compared taps), the rest of the light
// is a sky-to-ground hemisphere, and a rim lifts edges turned from the eye.
const char* kMeshFs = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec4 vShadow;
flat in vec2 vScale;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCamPos;
uniform vec3 uHaze;
uniform vec2 uHazeRange;
uniform float uRim;
uniform int uFlat;
uniform int uPattern;
uniform int uShadows;
uniform float uShadowTexel;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;
float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1, 0)), f.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), f.x), f.y);
}
float Sun(float facing) {
  if (uShadows == 0) return 1.0;
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = uShadowTexel * (1.5 + 3.0 * (1.0 - facing));
  // Four compared taps half a texel off the centre: each is a bilinear
  // blend of four, so the edge spreads over three texels.
  float lit = 0.0;
  for (int x = 0; x < 2; x++)
    for (int y = 0; y < 2; y++)
      lit += texture(uShadowMap, vec3(p.xy + (vec2(x, y) - 0.5) * uShadowTexel, p.z - bias));
  return lit * 0.25;
}
// Brightness of a patterned ground at this point, around 1.
float Ground() {
  vec2 q = vWorld.xz;
  float tufts = Noise(q * 1.7) * 0.6 + Hash(floor(q * 5.3)) * 0.4;
  if (uPattern == 2) return 0.9 + 0.14 * tufts;
  float stripe = mod(floor(q.y / 4.0), 2.0) == 0.0 ? 1.04 : 0.97;
  float g = stripe * (0.92 + 0.14 * tufts);
  float edge = min((5.0 - abs(vLocal.x)) * vScale.x, (5.0 - abs(vLocal.z)) * vScale.y);
  if (edge < 0.9)
    g = 0.82;
  else if (edge < 1.15)
    g = 1.2;
  return g;
}
void main() {
  vec3 n;
  if (uFlat == 1) {
    n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uCamPos - vWorld) < 0.0) n = -n;
  } else {
    n = normalize(vNormal);
  }
  vec3 albedo = vColor.rgb;
  if (uPattern != 0) albedo *= Ground();
  float d = max(dot(n, -uLightDir), 0.0);
  vec3 fill = mix(uGroundAmbient, uAmbient, n.y * 0.5 + 0.5);
  vec3 c = albedo * (fill + uLightColor * d * Sun(d));
  vec3 toEye = normalize(uCamPos - vWorld);
  if (uPattern == 0) c += uRim * pow(1.0 - max(dot(n, toEye), 0.0), 3.0) * uAmbient;
  float haze = smoothstep(uHazeRange.x, uHazeRange.y, length(uCamPos - vWorld));
  fragColor = vec4(mix(c, uHaze, haze), vColor.a);
}
)";
// Uses the same location numbers as the mesh shader, so the same vertex arrays feed both; it
// leaves out the normals and the colour.
const char* kDepthVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0)); }
)";
// Writes no colour: the pass needs only the depth, which GL stores without help from the shader.
const char* kDepthFs = R"(#version 300 es
precision mediump float;
void main() {}
)";
// Positions arrive in world space, since the ribbons and particle squares are built on the CPU, so
// there is no model matrix.
const char* kEffectVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec3 vUv;
void main() {
  vColor = aColor;
  vUv = aUv;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";
// uv.z = 1: a soft round dot (particles); 0: solid (lines, trails).
const char* kEffectFs = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in vec3 vUv;
out vec4 fragColor;
void main() {
  float a = 1.0;
  if (vUv.z > 0.5) a = 1.0 - smoothstep(0.55, 1.0, length(vUv.xy));
  if (a <= 0.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";
// One triangle made from the vertex number alone, with corners (-1, -1), (3, -1) and (-1, 3),
// which covers the whole screen. vY runs from 0 at the bottom edge to 1 at the top.
const char* kSkyVs = R"(#version 300 es
out float vY;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vY = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";
const char* kSkyFs = R"(#version 300 es
precision mediump float;
in float vY;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() { fragColor = vec4(mix(uHorizon, uTop, smoothstep(0.0, 1.0, vY)), 1.0); }
)";

// Must equal the sum of kAttributeSizes, five fours and three threes, and match what
// WriteInstances writes.
constexpr int kInstanceFloats = 29;       // model 16, colour 4, normal matrix 9
constexpr int kEffectFloats = 10;         // position 3, colour 4, uv 3
constexpr float kSmallestCaster = 0.12f;  // world units, the longest side

// Rows of the inverse transpose of the upper 3x3, as columns for GLSL.
void NormalMatrix(const Matrix4& m, float out[9]) {
  // Normals need this matrix because a stretched body would tilt them under its plain one. A scale
  // of (2, 1, 1) has cofactors 1, 2, 2 on the diagonal and determinant 2, giving 0.5, 1, 1.
  float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A body flattened to nothing has no inverse; its normals become zero instead of infinite.
  float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // The cofactor matrix over the determinant is the inverse transpose.
  const float cof[9] = {A, B, C, D, E, F, G, H, I};  // row-major cofactors
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) out[col * 3 + row] = cof[row * 3 + col] * s;
}

// An orthographic view along the sun that holds the whole box.
Matrix4 LightViewProjection(Vector3 dir, Vector3 center, Vector3 size) {
  Vector3 f = dir.Normalized();
  // With the sun almost straight up or down, the usual up vector would be parallel to it and the
  // cross product would vanish, so z takes its place.
  Vector3 up = std::fabs(f.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  Vector3 r = Vector3::Cross(up, f).Normalized();
  Vector3 u = Vector3::Cross(f, r);
  const Vector3 axes[3] = {r, u, f};
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  // The three bits of i choose the sign of each half size, which visits the box's eight corners;
  // lo and hi then hold the box's extent along each light axis.
  for (int i = 0; i < 8; i++) {
    Vector3 c =
        center + Vector3{(i & 1) ? size.x : -size.x, (i & 2) ? size.y : -size.y, (i & 4) ? size.z : -size.z} * 0.5f;
    for (int a = 0; a < 3; a++) {
      float d = Vector3::Dot(c, axes[a]);
      lo[a] = std::min(lo[a], d);
      hi[a] = std::max(hi[a], d);
    }
  }
  Matrix4 m;
  for (int a = 0; a < 3; a++) {
    // Maps lo..hi onto -1..1. With lo -1 and hi 3 the span is 4, the factor 0.5 and the offset
    // -0.5, so -1 goes to -1 and 3 to 1. The floor avoids dividing by a zero span.
    float span = std::max(hi[a] - lo[a], 1e-3f);
    m.at(a, 0) = 2 * axes[a].x / span;
    m.at(a, 1) = 2 * axes[a].y / span;
    // Depth grows along the sun's direction, so the smallest stored depth is the surface nearest
    // the sun.
    m.at(a, 2) = 2 * axes[a].z / span;
    m.at(a, 3) = -(hi[a] + lo[a]) / span;
  }
  return m;
}

void PushVertex(std::vector<float>& v, Vector3 p, Color c, float u, float w, float round) {
  // Ten floats, in the order kEffectFloats counts and MakeEffectBuffers declares; the last tells
  // the shader to cut a round dot (1) or leave the shape solid (0).
  v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a, u, w, round});
}

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Uniform slots, in the order each program is given their names.
enum MeshUniform : unsigned {
  kViewProj,  // also the depth and effect programs' only one
  kLightViewProj,
  kLightDir,
  kLightColor,
  kAmbient,
  kGroundAmbient,
  kCamPos,
  kHaze,
  kHazeRange,
  kRim,
  kShadows,
  kShadowTexel,
  kShadowMap,
  kFlat,
  kPattern,
};
enum SkyUniform : unsigned { kTop, kHorizon };

// An attribute holds at most four floats, so the model matrix takes four locations and the normal
// matrix three, with the colour between them.
constexpr int kAttributeSizes[8] = {4, 4, 4, 4, 4, 3, 3, 3};  // per instance, from location 2

// Exactly the fields that BuildBatches sorts by before the index; each one changes the mesh, the
// blending or a uniform, so a difference needs a separate draw.
bool SameKey(const auto& a, const auto& b) {
  return a.transparent == b.transparent && a.mesh == b.mesh && a.flat == b.flat && a.pattern == b.pattern;
}
}  // namespace

SceneDrawer::SceneDrawer() {
  // The names follow MeshUniform's order, because locations are read back by position. A name
  // moved in one list only would set another uniform without any error.
  meshProgram_ =
      BuildProgram("mesh", kMeshVs, kMeshFs,
                   {"uViewProj", "uLightViewProj", "uLightDir", "uLightColor", "uAmbient", "uGroundAmbient", "uCamPos",
                    "uHaze", "uHazeRange", "uRim", "uShadows", "uShadowTexel", "uShadowMap", "uFlat", "uPattern"});
  effectProgram_ = BuildProgram("effect", kEffectVs, kEffectFs, {"uViewProj"});
  skyProgram_ = BuildProgram("sky", kSkyVs, kSkyFs, {"uTop", "uHorizon"});
  depthProgram_ = BuildProgram("shadow", kDepthVs, kDepthFs, {"uViewProj"});
  // Made before the meshes, because each mesh's vertex array points into this buffer.
  gl.GenBuffers(1, &instanceVbo_);
  MakeMeshes();
  MakeEffectBuffers();
  // Stays empty: the sky reads no attributes.
  gl.GenVertexArrays(1, &skyVao_);
  gl.BindVertexArray(0);
}

// The primitives, then their coarse builds for the shadow pass.
void SceneDrawer::MakeMeshes() {
  // Counts on Quad being the last primitive. The first half of meshes_ is then the full builds and
  // the second half the coarse ones in the same order, which is how BindBatch finds them.
  constexpr int kKinds = static_cast<int>(PrimitiveType::Quad) + 1;
  for (int t = 0; t < 2 * kKinds; t++) {
    auto type = static_cast<PrimitiveType>(t % kKinds);
    const Mesh& m = t < kKinds ? Mesh::Primitive(type) : Mesh::Coarse(type);
    GpuMesh g;
    std::vector<float> verts;
    // Position and normal are interleaved, six floats a vertex, so a mesh needs a normal for every
    // vertex.
    for (size_t i = 0; i < m.vertices.size(); i++)
      verts.insert(verts.end(),
                   {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z, m.normals[i].x, m.normals[i].y, m.normals[i].z});
    gl.GenVertexArrays(1, &g.vao);
    gl.BindVertexArray(g.vao);
    gl.GenBuffers(1, &g.vbo);
    // VertexAttribPointer remembers the array buffer bound when it is called, so this one is bound
    // for the first two attributes and the instance buffer for the rest.
    gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.EnableVertexAttribArray(1);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    gl.GenBuffers(1, &g.ibo);
    // The index buffer's binding is stored in the vertex array, so it is bound while that array is
    // current, and no draw has to bind it again.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.triangles.size() * sizeof(unsigned)),
                  m.triangles.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<int>(m.triangles.size());
    // Per-instance attributes come from the shared instance buffer.
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    int offset = 0;
    for (int a = 0; a < 8; a++) {
      GLuint loc = static_cast<GLuint>(2 + a);
      gl.EnableVertexAttribArray(loc);
      gl.VertexAttribPointer(loc, kAttributeSizes[a], GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                             // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                             reinterpret_cast<void*>(static_cast<uintptr_t>(offset) * sizeof(float)));
      // Advances the attribute once per instance instead of once per vertex.
      gl.VertexAttribDivisor(loc, 1);
      offset += kAttributeSizes[a];
    }
    meshes_.push_back(g);
  }
}

// Position starts at float 0, colour at 3 and uv at 7 of every vertex. The layout is fixed, so it
// is set once here and DrawEffects only replaces the contents.
void SceneDrawer::MakeEffectBuffers() {
  gl.GenVertexArrays(1, &effectVao_);
  gl.BindVertexArray(effectVao_);
  gl.GenBuffers(1, &effectVbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, effectVbo_);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float), nullptr);
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                         // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                         reinterpret_cast<void*>(3 * sizeof(float)));
  gl.EnableVertexAttribArray(2);
  gl.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, kEffectFloats * sizeof(float),
                         // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                         reinterpret_cast<void*>(7 * sizeof(float)));
}

// These are GL calls, so the context the objects were made in has to be current still.
SceneDrawer::~SceneDrawer() {
  for (auto& g : meshes_) {
    gl.DeleteVertexArrays(1, &g.vao);
    gl.DeleteBuffers(1, &g.vbo);
    gl.DeleteBuffers(1, &g.ibo);
  }
  gl.DeleteBuffers(1, &instanceVbo_);
  gl.DeleteBuffers(1, &effectVbo_);
  gl.DeleteVertexArrays(1, &effectVao_);
  gl.DeleteVertexArrays(1, &skyVao_);
  for (const GlProgram* p : {&meshProgram_, &effectProgram_, &skyProgram_, &depthProgram_}) gl.DeleteProgram(p->id);
  if (shadowFbo_) gl.DeleteFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) gl.DeleteTextures(1, &shadowTexture_);
}

// Called every frame that wants shadows, but rebuilds only when the size changes or an earlier try
// failed. Returns false when the framebuffer is not complete, and the frame is then drawn without
// shadows.
bool SceneDrawer::PrepareShadowMap(int size) {
  size = std::clamp(size, 64, 4096);
  if (shadowFbo_ && shadowSize_ == size) return true;
  if (shadowFbo_) gl.DeleteFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) gl.DeleteTextures(1, &shadowTexture_);
  shadowFbo_ = shadowTexture_ = 0;
  // The clamped size is what is remembered, so a setting of 10000 compares equal to 4096 next
  // frame and does not rebuild the map each time.
  shadowSize_ = size;
  GLint bound = 0;
  // The caller's framebuffer is bound at this point, mid-frame, and is put back below.
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  gl.GenTextures(1, &shadowTexture_);
  gl.BindTexture(GL_TEXTURE_2D, shadowTexture_);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // Compared and filtered by the sampler: each tap is already a 2x2 blend.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow needs the compare mode. A tap gives 1 where the tested depth is at most the
  // stored one, so where nothing lies nearer the sun.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenFramebuffers(1, &shadowFbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  const GLenum none = GL_NONE;
  // There is no colour attachment, so colour output is turned off.
  gl.DrawBuffers(1, &none);
  bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (!ok) {
    gl.DeleteFramebuffers(1, &shadowFbo_);
    gl.DeleteTextures(1, &shadowTexture_);
    // Zeroed, so the next call tries again and the destructor has nothing to delete.
    shadowFbo_ = shadowTexture_ = 0;
  }
  return ok;
}

void SceneDrawer::DrawSky(DrawStats& stats) {
  RenderSettings* rs = RenderSettings::current();
  RenderSettings defaults;
  Color top = rs ? rs->skyTopColor : defaults.skyTopColor;
  Color horizon = rs ? rs->skyHorizonColor : defaults.skyHorizonColor;
  // With no settings in the scene, the camera's background colour becomes the top of the sky and
  // the horizon keeps its default.
  if (!rs)
    if (Camera* cam = Camera::main()) top = cam->backgroundColor;
  // Without depth testing or writing, the sky fills the screen and leaves the cleared depth as it
  // was, so everything later draws over it.
  gl.Disable(GL_DEPTH_TEST);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_BLEND);
  gl.UseProgram(skyProgram_.id);
  gl.Uniform3f(skyProgram_.uniforms[kTop], top.r, top.g, top.b);
  gl.Uniform3f(skyProgram_.uniforms[kHorizon], horizon.r, horizon.g, horizon.b);
  gl.BindVertexArray(skyVao_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  stats.drawCalls++;
}

DrawStats SceneDrawer::Draw(int width, int height) {
  DrawStats stats;
  gl.Viewport(0, 0, width, height);
  // Clear obeys the depth mask, so writing must be on or the old depth would remain.
  gl.DepthMask(GL_TRUE);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSky(stats);
  Camera* cam = Camera::main();
  if (!cam) return stats;
  const Node* eye = cam->node();
  const View view{cam->projectionMatrix() * cam->drawWorldToCameraMatrix(), eye->position() + cam->drawOffset,
                  eye->forward(), eye->right(), eye->up()};
  Gather(view);
  BuildBatches();
  RenderSettings* rs = RenderSettings::current();
  RenderSettings defaults;
  const RenderSettings& set = rs ? *rs : defaults;
  const Sun sun = PrepareSun(set);
  // Before DrawMeshes, which samples the map this fills.
  if (sun.shadows) DrawShadowMap(sun, width, height, stats);
  DrawMeshes(view, sun, set, stats);
  BuildEffects(view);
  DrawEffects(view, stats);
  // Leaves no vertex array bound, culling off and depth writes on for whatever draws next.
  gl.BindVertexArray(0);
  gl.Disable(GL_CULL_FACE);
  gl.DepthMask(GL_TRUE);
  return stats;
}

// One pass over the live objects.
void SceneDrawer::Gather(const View& view) {
  // Emptied but not freed, so the lists keep their memory from frame to frame.
  items_.clear();
  slots_.clear();
  lines_.clear();
  trails_.clear();
  particles_.clear();
  for (auto& o : Scene::live().objects()) {
    // Objects that are dead or switched off, themselves or through a parent, are passed over with
    // all their components.
    if (!o->Alive() || !o->activeInHierarchy()) continue;
    for (Component* c : o->components())
      if (auto* r = dynamic_cast<Renderer*>(c); r && c->Alive() && r->enabled()) GatherRenderer(r, view);
  }
}

void SceneDrawer::GatherRenderer(Renderer* r, const View& view) {
  PrimitiveType mesh;
  if (auto* br = dynamic_cast<BodyRenderer*>(r)) {
    // Every part joins its primitive's batch: a crowd of bodies costs a few draws.
    if (r->drawColor().a <= 0) return;
    int flat = r->drawShading() == Shading::Flat ? 1 : 0;
    for (size_t i = 0; i < br->parts.size(); i++) {
      Color c = br->PartColor(i);
      // A part is blended when its renderer asks for it or its own colour is see-through, so one
      // body can have parts in both opaque and blended batches.
      Add({static_cast<int>(br->parts[i].mesh), flat, (r->drawTransparent() || c.a < 0.999f) ? 1 : 0},
          br->PartMatrix(i), c, view);
    }
    return;
  }
  if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
    mesh = mr->mesh;
  } else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r)) {
    mesh = sr->mesh;
  } else {
    // These have no mesh. Their pointers are used by BuildEffects later in the same Draw and
    // dropped at the next Gather.
    if (auto* l = dynamic_cast<LineRenderer*>(r)) lines_.push_back(l);
    if (auto* t = dynamic_cast<TrailRenderer*>(r)) trails_.push_back(t);
    if (auto* p = dynamic_cast<ParticleSystemRenderer*>(r)) particles_.push_back(p);
    return;
  }
  Color c = r->drawColor();
  if (c.a <= 0) return;
  Add({static_cast<int>(mesh), r->drawShading() == Shading::Flat ? 1 : 0, r->drawTransparent() ? 1 : 0,
       static_cast<int>(r->drawPattern())},
      r->node()->localToWorldMatrix(), c, view);
}

void SceneDrawer::Add(Key key, const Matrix4& m, Color c, const View& view) {
  // The translation column, the item's world position. Its distance along the view direction is
  // the depth that blended items are sorted by.
  Vector3 p{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
  // Slots carry just a key and an index, so sorting moves these small records and leaves the
  // matrices where they are.
  slots_.push_back({key, static_cast<unsigned>(items_.size())});
  items_.push_back({m, c, Vector3::Dot(p - view.pos, view.forward)});
}

// Every batch's instances go up in one buffer; each draw points into it.
void SceneDrawer::BuildBatches() {
  // Opaque keys come before blended ones, which DrawMeshes relies on. The index goes last, so
  // equal keys keep their gather order and the result does not vary between frames.
  std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
    return std::tie(a.key.transparent, a.key.mesh, a.key.flat, a.key.pattern, a.index) <
           std::tie(b.key.transparent, b.key.mesh, b.key.flat, b.key.pattern, b.index);
  });
  instanceData_.clear();
  batches_.clear();
  // Each turn takes one run of equal keys. Keys A, A, B give a batch of two at float 0 and a batch
  // of one at float 58, two instances of 29 floats further on.
  for (size_t s = 0, e = 0; s < slots_.size(); s = e) {
    for (e = s + 1; e < slots_.size() && SameKey(slots_[e].key, slots_[s].key);) e++;
    size_t first = instanceData_.size();
    size_t casters = WriteInstances({slots_.data() + s, e - s});
    batches_.push_back({slots_[s].key, first, e - s, casters});
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)), instanceData_.data(),
                GL_STREAM_DRAW);
}

size_t SceneDrawer::WriteInstances(std::span<Slot> run) {
  const Key& key = run.front().key;
  // Parts under a few centimetres (fingers of a hand, a bowstring) leave
  // no shadow worth its triangles: casters go first, each side in gather order.
  auto big = [this](const Slot& s) {
    // A column's length is the world scale along that local axis. Lengths are compared squared to
    // spare the root: 0.1 gives 0.01, under the limit's 0.0144, so the part does not cast.
    const Matrix4& m = items_[s.index].model;
    float most = 0;
    for (int c = 0; c < 3; c++) {
      float x = m.at(0, c), y = m.at(1, c), z = m.at(2, c);
      most = std::max(most, x * x + y * y + z * z);
    }
    return most >= kSmallestCaster * kSmallestCaster;
  };
  // Blended parts and patterned grounds never cast, so they count no casters.
  bool casting = !key.transparent && key.pattern == 0;
  // Far to near, so blended layers stack right.
  if (key.transparent)
    std::sort(run.begin(), run.end(),
              [this](const Slot& a, const Slot& b) { return items_[a.index].depth > items_[b.index].depth; });
  size_t casters = 0;
  // A casting run is walked twice, big parts first and the small ones after. Any other run starts
  // at side 1 and is written once, in its sorted order.
  for (int side = casting ? 0 : 1; side < 2; side++)
    for (const Slot& s : run) {
      if (casting && big(s) != (side == 0)) continue;
      const Item& it = items_[s.index];
      size_t at = instanceData_.size();
      instanceData_.resize(at + kInstanceFloats);
      // Taken after the resize, which may have moved the data.
      float* out = instanceData_.data() + at;
      std::copy(it.model.m, it.model.m + 16, out);
      out[16] = it.color.r;
      out[17] = it.color.g;
      out[18] = it.color.b;
      out[19] = it.color.a;
      NormalMatrix(it.model, out + 20);
      if (side == 0) casters++;
    }
  return casters;
}

// The sun's depth covers the settings' box: opaque bodies cast, grounds only receive.
SceneDrawer::Sun SceneDrawer::PrepareSun(const RenderSettings& set) {
  Light* light = Light::main();
  Sun sun;
  // Without a light the colour is black, so only the ambient fill shows and the direction matters
  // little.
  sun.dir = light ? light->direction() : Vector3{0, -1, 0};
  sun.color = light ? light->color * light->intensity : Color::Black();
  // Worked out even when shadows are off, since the mesh shader is given it regardless.
  sun.viewProj = LightViewProjection(sun.dir, set.shadowCenter, set.shadowSize);
  // PrepareShadowMap comes last in the chain, so no map is made unless the light and the settings
  // call for one.
  sun.shadows = light && set.shadowMapSize > 0 && set.shadowSize.x > 0 && set.shadowSize.y > 0 &&
                set.shadowSize.z > 0 && PrepareShadowMap(set.shadowMapSize);
  return sun;
}

// Binds the batch's mesh and points its instance attributes at the batch's first instance, since
// OpenGL ES 3.0 has no draw call that starts at a later one. Batches can share a mesh and so a
// vertex array, which is why this is repeated before each draw. For a batch at float 58 the colour
// is read from float 74.
int SceneDrawer::BindBatch(const Batch& b, bool coarse) {
  size_t kinds = meshes_.size() / 2;
  const GpuMesh& g = meshes_[static_cast<size_t>(b.key.mesh) + (coarse ? kinds : 0)];
  gl.BindVertexArray(g.vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  size_t offset = b.first;
  for (int a = 0; a < 8; a++) {
    gl.VertexAttribPointer(static_cast<GLuint>(2 + a), kAttributeSizes[a], GL_FLOAT, GL_FALSE,
                           kInstanceFloats * sizeof(float),
                           // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                           reinterpret_cast<void*>(offset * sizeof(float)));
    offset += static_cast<size_t>(kAttributeSizes[a]);
  }
  return g.indexCount;
}

void SceneDrawer::DrawShadowMap(const Sun& sun, int width, int height, DrawStats& stats) {
  GLint bound = 0;
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl.Viewport(0, 0, shadowSize_, shadowSize_);
  // DrawSky left depth writes off; without this neither the clear nor the casters would reach the
  // map.
  gl.DepthMask(GL_TRUE);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  // Both faces cast, so a flat quad throws a shadow whichever side is turned to the sun.
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_BLEND);
  gl.UseProgram(depthProgram_.id);
  gl.UniformMatrix4fv(depthProgram_.uniforms[kViewProj], 1, GL_FALSE, sun.viewProj.m);
  for (const Batch& b : batches_) {
    if (b.casters == 0) continue;
    int indexCount = BindBatch(b, true);
    // Draws the first `casters` instances of the batch, which works because WriteInstances put
    // them there.
    gl.DrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.casters));
    stats.drawCalls++;
    stats.shadowDrawCalls++;
    stats.triangles += indexCount / 3 * static_cast<int>(b.casters);
  }
  // Puts back the frame's own target and size, which the mesh pass goes on to use.
  gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  gl.Viewport(0, 0, width, height);
}

void SceneDrawer::SetMeshUniforms(const View& view, const Sun& sun, const RenderSettings& set) {
  // Uniforms go to the program in use, so meshProgram_ has to be current before this is called.
  const std::vector<int>& loc = meshProgram_.uniforms;
  gl.UniformMatrix4fv(loc[kViewProj], 1, GL_FALSE, view.viewProj.m);
  gl.UniformMatrix4fv(loc[kLightViewProj], 1, GL_FALSE, sun.viewProj.m);
  gl.Uniform3f(loc[kLightDir], sun.dir.x, sun.dir.y, sun.dir.z);
  gl.Uniform3f(loc[kLightColor], sun.color.r, sun.color.g, sun.color.b);
  gl.Uniform3f(loc[kAmbient], set.ambientColor.r, set.ambientColor.g, set.ambientColor.b);
  gl.Uniform3f(loc[kGroundAmbient], set.groundAmbientColor.r, set.groundAmbientColor.g, set.groundAmbientColor.b);
  gl.Uniform3f(loc[kCamPos], view.pos.x, view.pos.y, view.pos.z);
  gl.Uniform3f(loc[kHaze], set.skyHorizonColor.r, set.skyHorizonColor.g, set.skyHorizonColor.b);
  // An end before the start means no haze.
  gl.Uniform2f(loc[kHazeRange], set.hazeStart, set.hazeEnd > set.hazeStart ? set.hazeEnd : 1e30f);
  gl.Uniform1f(loc[kRim], set.rimStrength);
  gl.Uniform1i(loc[kShadows], sun.shadows ? 1 : 0);
  // One texel as a fraction of the map, about 0.0005 at 2048. The shader scales both its tap
  // spacing and its depth bias by it, so a coarser map gets a larger bias.
  gl.Uniform1f(loc[kShadowTexel], sun.shadows ? 1.0f / static_cast<float>(shadowSize_) : 0.0f);
  gl.ActiveTexture(GL_TEXTURE0);
  // With shadows off nothing is bound; the shader returns full light before it would sample.
  gl.BindTexture(GL_TEXTURE_2D, sun.shadows ? shadowTexture_ : 0);
  gl.Uniform1i(loc[kShadowMap], 0);
}

// Opaque batches, then the blended ones far to near.
void SceneDrawer::DrawMeshes(const View& view, const Sun& sun, const RenderSettings& set, DrawStats& stats) {
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  // The view matrix mirrors z, so outside faces wind clockwise on screen.
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.FrontFace(GL_CW);
  gl.UseProgram(meshProgram_.id);
  SetMeshUniforms(view, sun, set);
  for (const Batch& b : batches_) {
    if (b.key.transparent) {
      // Blended parts are still tested against the solid ones but write no depth, so one layer
      // does not hide another drawn after it.
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl.DepthMask(GL_FALSE);
    } else {
      // Set for every opaque batch, since the sky leaves depth writes off when no shadow pass
      // follows it.
      gl.Disable(GL_BLEND);
      gl.DepthMask(GL_TRUE);
    }
    gl.Uniform1i(meshProgram_.uniforms[kFlat], b.key.flat);
    gl.Uniform1i(meshProgram_.uniforms[kPattern], b.key.pattern);
    int indexCount = BindBatch(b, false);
    gl.DrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.count));
    stats.drawCalls++;
    stats.instances += static_cast<int>(b.count);
    stats.triangles += indexCount / 3 * static_cast<int>(b.count);
  }
  // Unbound, so the map is not still set for sampling when a later frame draws into it.
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

// Lines, trails and particles: one blended, unlit batch.
void SceneDrawer::BuildEffects(const View& view) {
  effectData_.clear();
  for (const LineRenderer* l : lines_) PushLine(*l, view.pos);
  for (const TrailRenderer* t : trails_) PushTrail(*t, view.pos);
  for (const ParticleSystemRenderer* p : particles_) PushParticles(*p, view);
}

void SceneDrawer::PushLine(const LineRenderer& l, Vector3 camPos) {
  int n = l.positionCount();
  pts_.resize(static_cast<size_t>(n));
  widths_.resize(static_cast<size_t>(n));
  colors_.resize(static_cast<size_t>(n));
  Color tint = l.drawColor();
  for (int i = 0; i < n; i++) {
    // Runs from 0 at the first point to 1 at the last, so the second of five gets 0.25. A single
    // point gets 0, which avoids dividing by zero.
    float f = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
    pts_[static_cast<size_t>(i)] = l.WorldPosition(i);
    widths_[static_cast<size_t>(i)] = (l.startWidth + (l.endWidth - l.startWidth) * f) * l.widthMultiplier;
    colors_[static_cast<size_t>(i)] = Mul(Color::Lerp(l.startColor, l.endColor, f), tint);
  }
  PushRibbon(pts_, widths_, colors_, camPos);
}

void SceneDrawer::PushTrail(const TrailRenderer& t, Vector3 camPos) {
  pts_.clear();
  widths_.clear();
  colors_.clear();
  Color tint = t.drawColor();
  for (int i = 0; i < t.positionCount(); i++) {
    float life = t.PointLife(i);  // 1 new, 0 old
    // Expired points are left out, so the ribbon shortens from its old end.
    if (life <= 0) continue;
    pts_.push_back(t.GetPosition(i));
    // Life 1 gives the start width and values near 0 the end width: from 0.2 to 0, a point at 0.5
    // is 0.1 wide.
    widths_.push_back((t.endWidth + (t.startWidth - t.endWidth) * life) * t.widthMultiplier);
    colors_.push_back(Mul(Color::Lerp(t.endColor, t.startColor, life), tint));
  }
  PushRibbon(pts_, widths_, colors_, camPos);
}

void SceneDrawer::PushParticles(const ParticleSystemRenderer& pr, const View& view) {
  auto* ps = pr.GetComponent<ParticleSystem>();
  if (!ps) return;
  Color tint = pr.drawColor();
  bool streaks = ps->trailSettings.enabled;
  for (const Particle& p : ps->particles()) {
    Color c = Mul(p.color, tint);
    float h = p.size * 0.5f;
    // A square as wide as the particle, laid along the camera's right and up so it faces the view.
    // Its uv corners are at 1 and -1, so the shader's length of 1 is the circle that just fits
    // inside.
    Vector3 r = view.right * h, u = view.up * h;
    Vector3 a = p.position - r - u, b = p.position + r - u, cc = p.position + r + u, d = p.position - r + u;
    PushVertex(effectData_, a, c, -1, -1, 1);
    PushVertex(effectData_, b, c, 1, -1, 1);
    PushVertex(effectData_, cc, c, 1, 1, 1);
    PushVertex(effectData_, a, c, -1, -1, 1);
    PushVertex(effectData_, cc, c, 1, 1, 1);
    PushVertex(effectData_, d, c, -1, 1, 1);
    // The streak runs back along the velocity and fades to clear at its tail; a speed of 10 and a
    // lifetime of 0.1 make it one unit long. A particle almost at rest gets none, having no
    // direction to draw it in.
    if (streaks && p.velocity.SqrMagnitude() > 1e-8f) {
      Color tail = c;
      tail.a = 0;
      const Vector3 s[2] = {p.position - p.velocity * ps->trailSettings.lifetime, p.position};
      float w = p.size * ps->trailSettings.widthOverTrail;
      const float ws[2] = {w, w};
      const Color cs[2] = {tail, c};
      PushRibbon(s, ws, cs, view.pos);
    }
  }
}

// A camera-facing ribbon through points, widths and colours.
void SceneDrawer::PushRibbon(std::span<const Vector3> pts, std::span<const float> widths, std::span<const Color> colors,
                             Vector3 camPos) {
  size_t n = pts.size();
  // One point has no direction, so lines and trails need at least two to show.
  if (n < 2) return;
  left_.resize(n);
  right_.resize(n);
  for (size_t i = 0; i < n; i++) {
    // The direction runs from the previous point to the next, which smooths the bends; at either
    // end the missing neighbour is replaced by the point itself.
    Vector3 t = pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0];
    // At right angles to both the path and the line from the camera, so the ribbon turns its flat
    // side to the eye.
    Vector3 side = Vector3::Cross(t, pts[i] - camPos);
    float len = side.Magnitude();
    // Where neighbours coincide or the path points straight at the camera there is no side; the
    // ribbon narrows to nothing there instead of dividing by zero.
    side = len > 1e-9f ? side / len : Vector3::Zero();
    left_[i] = pts[i] - side * (widths[i] * 0.5f);
    right_[i] = pts[i] + side * (widths[i] * 0.5f);
  }
  // Two triangles for each gap between points, so five points give 24 vertices. Neighbouring
  // pieces share their edge positions, which leaves no cracks at bends.
  for (size_t i = 0; i + 1 < n; i++) {
    PushVertex(effectData_, left_[i], colors[i], 0, 0, 0);
    PushVertex(effectData_, right_[i], colors[i], 0, 0, 0);
    PushVertex(effectData_, right_[i + 1], colors[i + 1], 0, 0, 0);
    PushVertex(effectData_, left_[i], colors[i], 0, 0, 0);
    PushVertex(effectData_, right_[i + 1], colors[i + 1], 0, 0, 0);
    PushVertex(effectData_, left_[i + 1], colors[i + 1], 0, 0, 0);
  }
}

void SceneDrawer::DrawEffects(const View& view, DrawStats& stats) {
  if (effectData_.empty()) return;
  // A ribbon's winding depends on which way it runs across the screen, so culling would drop some
  // of them.
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth testing is still on from DrawMeshes, so solid bodies hide effects behind them while
  // effects do not hide one another.
  gl.DepthMask(GL_FALSE);
  gl.UseProgram(effectProgram_.id);
  gl.UniformMatrix4fv(effectProgram_.uniforms[kViewProj], 1, GL_FALSE, view.viewProj.m);
  gl.BindVertexArray(effectVao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, effectVbo_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectData_.size() * sizeof(float)), effectData_.data(),
                GL_STREAM_DRAW);
  int verts = static_cast<int>(effectData_.size() / kEffectFloats);
  gl.DrawArrays(GL_TRIANGLES, 0, verts);
  stats.drawCalls++;
  stats.triangles += verts / 3;
}

}  // namespace volley
