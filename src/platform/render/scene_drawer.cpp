/*
 * Turns the live scene into GL draw calls in a fixed order: sky, opaque meshes, blended meshes,
 * then one batch of ribbons and particle quads. The constructor uploads the primitives once and
 * records their vertex layouts; Draw then gathers the visible renderers into batches, refills the
 * shared instance buffer for each batch and issues one instanced call. Effects are built on the
 * CPU as world-space triangles. The shaders' attribute locations, the float counts and the packing
 * code describe the same layouts and have to change together. A current GL context is needed from
 * construction to destruction.
 */
#include "platform/render/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/core/scene.h"
#include "platform/render/body_renderer.h"
#include "platform/render/camera.h"
#include "platform/render/drawing_libraries.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"

namespace {
// Locations 0 and 1 advance per vertex, 2 to 9 per instance. The normal has a matrix of its own
// because the model matrix would tilt it under uneven scale.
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
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
  vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(aN0, aN1, aN2) * aNormal;
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";
// Flat shading takes the face normal from the screen-space slope of the
// world position, so meshes need no split vertices.
const char* kMeshFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform int uFlat;
out vec4 fragColor;
void main() {
  vec3 n;
  if (uFlat == 1) {
    n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uCamPos - vWorld) < 0.0) n = -n;
  } else {
    n = normalize(vNormal);
  }
  float d = max(dot(n, -uLightDir), 0.0);
  fragColor = vec4(vColor.rgb * (uAmbient + uLightColor * d), vColor.a);
}
)";
// Effect vertices arrive in world space, so there is no model matrix here.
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
// One oversized triangle, (-1, -1), (3, -1), (-1, 3), covers the whole clip square without a
// vertex buffer. vY runs from 0 at the bottom of the screen to 1 at the top.
const char* kSkyVs = R"(#version 300 es
out float vY;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vY = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";
// The bottom edge is pure uHorizon and the top edge pure uTop; halfway up, smoothstep gives 0.5,
// an even mix.
const char* kSkyFs = R"(#version 300 es
precision mediump float;
in float vY;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() { fragColor = vec4(mix(uHorizon, uTop, smoothstep(0.0, 1.0, vY)), 1.0); }
)";

unsigned Compile(GLenum type, const char* src, const char* what) {
  unsigned s = gl.CreateShader(type);
  gl.ShaderSource(s, 1, &src, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    // The driver's log goes into the exception, cut to what fits the buffer, so a failure here
    // surfaces while the drawer is being constructed.
    throw std::runtime_error(std::string("the ") + what + " shader does not compile: " + log);
  }
  return s;
}

unsigned Link(const char* vs, const char* fs, const char* what) {
  unsigned p = gl.CreateProgram();
  unsigned v = Compile(GL_VERTEX_SHADER, vs, what), f = Compile(GL_FRAGMENT_SHADER, fs, what);
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  gl.LinkProgram(p);
  // Deleting an attached shader only marks it; GL frees it when the program goes, so the
  // destructor has just the programs to delete.
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("the ") + what + " shader does not link: " + log);
  }
  return p;
}

constexpr int kInstanceFloats = 29;  // model 16, colour 4, normal matrix 9
constexpr int kEffectFloats = 10;    // position 3, colour 4, uv 3

// One instance waiting to be drawn. The matrix is held by value, so part matrices computed on the
// fly can be queued too; depth is the distance along the camera's forward axis.
struct Item {
  Matrix4 modelCopy;
  Color color;
  float depth;
};

// Rows of the inverse transpose of the upper 3x3, as columns for GLSL.
void NormalMatrix(const Matrix4& m, float out[9]) {
  float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A matrix that flattens space has no inverse, so the result becomes all zeros instead of
  // dividing by zero. For a scale of (2, 1, 1), A is 1 and det is 2, which gives x normals the
  // factor 0.5.
  float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // The cofactor matrix over the determinant is the inverse transpose.
  const float cof[9] = {A, B, C, D, E, F, G, H, I};  // row-major cofactors
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) out[col * 3 + row] = cof[row * 3 + col] * s;
}

// Writes exactly kEffectFloats values, in the order the effect vertex array reads them. The last
// one becomes uv.z, which selects a round dot or a solid fill.
void PushVertex(std::vector<float>& v, Vector3 p, Color c, float u, float w, float round) {
  v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a, u, w, round});
}

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A camera-facing ribbon through points, widths and colours.
void PushRibbon(std::vector<float>& out, const std::vector<Vector3>& pts, const std::vector<float>& widths,
                const std::vector<Color>& colors, Vector3 camPos) {
  size_t n = pts.size();
  // A single point has no direction and no segment, so it adds nothing.
  if (n < 2) return;
  std::vector<Vector3> left(n), right(n);
  for (size_t i = 0; i < n; i++) {
    // The direction at a point runs between its neighbours, clamped at the ends. With three
    // points, the first uses 1 - 0, the middle 2 - 0 and the last 2 - 1, which lets adjoining
    // segments share their edge at a bend.
    Vector3 t = pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0];
    // The cross product with the view ray lies across the line and square to the viewer. Where the
    // line points straight at the camera it shrinks to nothing, and the ribbon gets zero width
    // there instead of a division by zero.
    Vector3 side = Vector3::Cross(t, pts[i] - camPos);
    float len = side.Magnitude();
    side = len > 1e-9f ? side / len : Vector3::Zero();
    left[i] = pts[i] - side * (widths[i] * 0.5f);
    right[i] = pts[i] + side * (widths[i] * 0.5f);
  }
  // Two triangles per segment, as a plain list, so separate ribbons can follow each other in one
  // buffer without joining up. Three points give 12 vertices.
  for (size_t i = 0; i + 1 < n; i++) {
    PushVertex(out, left[i], colors[i], 0, 0, 0);
    PushVertex(out, right[i], colors[i], 0, 0, 0);
    PushVertex(out, right[i + 1], colors[i + 1], 0, 0, 0);
    PushVertex(out, left[i], colors[i], 0, 0, 0);
    PushVertex(out, right[i + 1], colors[i + 1], 0, 0, 0);
    PushVertex(out, left[i + 1], colors[i + 1], 0, 0, 0);
  }
}
}  // namespace

SceneDrawer::SceneDrawer() {
  meshProgram_ = Link(kMeshVs, kMeshFs, "mesh");
  effectProgram_ = Link(kEffectVs, kEffectFs, "effect");
  skyProgram_ = Link(kSkyVs, kSkyFs, "sky");
  gl.GenBuffers(1, &instanceVbo_);
  // Draw indexes meshes_ by the enum value, so uploads have to follow enum order without gaps. A
  // primitive added after Quad needs this bound moved.
  for (int t = 0; t <= static_cast<int>(PrimitiveType::Quad); t++) {
    const Mesh& m = Mesh::Primitive(static_cast<PrimitiveType>(t));
    GpuMesh g;
    std::vector<float> verts;
    // Position and normal are interleaved, six floats per vertex, which is the stride given to
    // attributes 0 and 1 below.
    for (size_t i = 0; i < m.vertices.size(); i++)
      verts.insert(verts.end(),
                   {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z, m.normals[i].x, m.normals[i].y, m.normals[i].z});
    gl.GenVertexArrays(1, &g.vao);
    gl.BindVertexArray(g.vao);
    gl.GenBuffers(1, &g.vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.EnableVertexAttribArray(1);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    gl.GenBuffers(1, &g.ibo);
    // The element buffer binding is stored in the bound vertex array, so this has to happen while
    // g.vao is bound; the draw then binds the vertex array alone.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.triangles.size() * sizeof(unsigned)),
                  m.triangles.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<int>(m.triangles.size());
    // Per-instance attributes come from the shared instance buffer.
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Four model columns, the colour and three normal columns: 5 * 4 + 3 * 3 = 29, which has to
    // equal kInstanceFloats.
    const int sizes[8] = {4, 4, 4, 4, 4, 3, 3, 3};
    int offset = 0;
    for (int a = 0; a < 8; a++) {
      GLuint loc = static_cast<GLuint>(2 + a);
      gl.EnableVertexAttribArray(loc);
      // The call records the buffer bound at this moment, so every mesh reads from instanceVbo_
      // and sees whatever Draw uploads there later. Location 7, the first normal column, starts at
      // float 20, byte 80.
      gl.VertexAttribPointer(loc, sizes[a], GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                             // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes buffer offsets as pointers
                             reinterpret_cast<void*>(static_cast<uintptr_t>(offset) * sizeof(float)));
      // A divisor of 1 steps the attribute once per instance instead of once per vertex.
      gl.VertexAttribDivisor(loc, 1);
      offset += sizes[a];
    }
    meshes_.push_back(g);
  }
  // Effects use one interleaved layout of 10 floats: position at float 0, colour at 3 and uv at 7.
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
  // Stays without attributes, because the sky shader derives its corners from gl_VertexID.
  gl.GenVertexArrays(1, &skyVao_);
  // Unbinding keeps later element buffer or attribute calls from altering the last vertex array.
  gl.BindVertexArray(0);
}

// These calls need the same GL context still current, so the drawer has to be destroyed before the
// context is.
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
  gl.DeleteProgram(meshProgram_);
  gl.DeleteProgram(effectProgram_);
  gl.DeleteProgram(skyProgram_);
}

void SceneDrawer::DrawSky(int, int, DrawStats& stats) {
  // Scene settings supply both colours when present. Without them the defaults apply, except that
  // the main camera's background colour, if there is a camera, replaces the top.
  RenderSettings* rs = RenderSettings::current();
  RenderSettings defaults;
  Color top = rs ? rs->skyTopColor : defaults.skyTopColor;
  Color horizon = rs ? rs->skyHorizonColor : defaults.skyHorizonColor;
  if (!rs)
    if (Camera* cam = Camera::main()) top = cam->backgroundColor;
  // The sky neither tests nor writes depth, so everything drawn afterwards covers it whatever its
  // distance.
  gl.Disable(GL_DEPTH_TEST);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_BLEND);
  gl.UseProgram(skyProgram_);
  gl.Uniform3f(gl.GetUniformLocation(skyProgram_, "uTop"), top.r, top.g, top.b);
  gl.Uniform3f(gl.GetUniformLocation(skyProgram_, "uHorizon"), horizon.r, horizon.g, horizon.b);
  gl.BindVertexArray(skyVao_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  stats.drawCalls++;
}

DrawStats SceneDrawer::Draw(int width, int height) {
  DrawStats stats;
  gl.Viewport(0, 0, width, height);
  // glClear obeys the depth mask, and DrawSky turns the mask off, so it has to be on again here or
  // the old depth values would survive into this frame.
  gl.DepthMask(GL_TRUE);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSky(width, height, stats);
  Camera* cam = Camera::main();
  // Without a main camera the frame is just the sky.
  if (!cam) return stats;

  // The view matrix applies first, then the projection, since the shader multiplies points on the
  // right.
  Matrix4 viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
  Vector3 camPos = cam->node()->position(), camFwd = cam->node()->forward();
  Vector3 camRight = cam->node()->right(), camUp = cam->node()->up();

  // Gather: one pass over the live objects.
  struct Key {
    int mesh;
    int flat;
    int transparent;
    bool operator<(const Key& o) const {
      // Transparency is compared first, so the map yields every opaque batch before the first
      // blended one. Blended surfaces then mix with finished opaque colours and are hidden by
      // opaque depth.
      return std::tie(transparent, mesh, flat) < std::tie(o.transparent, o.mesh, o.flat);
    }
  };
  // Rebuilt on each call; the renderer pointers gathered here are used only until Draw returns.
  std::map<Key, std::vector<Item>> batches;
  std::vector<LineRenderer*> lines;
  std::vector<TrailRenderer*> trails;
  std::vector<ParticleSystemRenderer*> particles;
  for (auto& o : Scene::live().objects()) {
    if (!o->Alive() || !o->activeInHierarchy()) continue;
    for (Renderer* r : o->GetComponents<Renderer>()) {
      if (!r->enabled()) continue;
      PrimitiveType mesh;
      if (auto* br = dynamic_cast<BodyRenderer*>(r)) {
        // Every part joins its primitive's batch: a crowd of bodies costs a few draws.
        Color base = r->drawColor();
        if (base.a <= 0) continue;
        int flat = r->drawShading() == Shading::Flat ? 1 : 0;
        for (size_t i = 0; i < br->parts.size(); i++) {
          Color c = br->PartColor(i);
          // Transparency is decided per part: a body with one part at alpha 0.5 and an opaque
          // material sends that part to a blended batch and its solid parts to opaque ones.
          Key k{static_cast<int>(br->parts[i].mesh), flat, (r->drawTransparent() || c.a < 0.999f) ? 1 : 0};
          Matrix4 m = br->PartMatrix(i);
          // The fourth column holds the translation, so depth is measured at the part's origin,
          // not at its nearest surface.
          Vector3 p{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
          batches[k].push_back({m, c, Vector3::Dot(p - camPos, camFwd)});
        }
        continue;
      }
      if (auto* mr = dynamic_cast<MeshRenderer*>(r))
        mesh = mr->mesh;
      else if (auto* sr = dynamic_cast<SkinnedMeshRenderer*>(r))
        mesh = sr->mesh;
      else {
        if (auto* l = dynamic_cast<LineRenderer*>(r)) lines.push_back(l);
        if (auto* t = dynamic_cast<TrailRenderer*>(r)) trails.push_back(t);
        if (auto* p = dynamic_cast<ParticleSystemRenderer*>(r)) particles.push_back(p);
        // Kinds other than lines, trails and particles are passed over here.
        continue;
      }
      Color c = r->drawColor();
      // A fully faded renderer costs no instance at all.
      if (c.a <= 0) continue;
      Key k{static_cast<int>(mesh), r->drawShading() == Shading::Flat ? 1 : 0, r->drawTransparent() ? 1 : 0};
      const Matrix4& m = r->node()->localToWorldMatrix();
      Vector3 p{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
      batches[k].push_back({m, c, Vector3::Dot(p - camPos, camFwd)});
    }
  }

  Light* light = Light::main();
  RenderSettings* rs = RenderSettings::current();
  Color ambient = rs ? rs->ambientColor : RenderSettings().ambientColor;
  // With no light the colour is black, so the direction has no effect and ambient alone shows.
  Vector3 lightDir = light ? light->direction() : Vector3{0, -1, 0};
  Color lightColor = light ? light->color * light->intensity : Color::Black();

  // DrawSky switched the depth test off. It stays on from here through the effects batch.
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  // The view matrix mirrors z, so outside faces wind clockwise on screen.
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.FrontFace(GL_CW);
  gl.UseProgram(meshProgram_);
  // The matrix is passed untransposed, so its 16 floats have to be stored column by column, as the
  // instance data also assumes.
  gl.UniformMatrix4fv(gl.GetUniformLocation(meshProgram_, "uViewProj"), 1, GL_FALSE, viewProj.m);
  gl.Uniform3f(gl.GetUniformLocation(meshProgram_, "uLightDir"), lightDir.x, lightDir.y, lightDir.z);
  gl.Uniform3f(gl.GetUniformLocation(meshProgram_, "uLightColor"), lightColor.r, lightColor.g, lightColor.b);
  gl.Uniform3f(gl.GetUniformLocation(meshProgram_, "uAmbient"), ambient.r, ambient.g, ambient.b);
  gl.Uniform3f(gl.GetUniformLocation(meshProgram_, "uCamPos"), camPos.x, camPos.y, camPos.z);
  // Looked up once, because this is the one uniform that changes between batches.
  GLint flatLoc = gl.GetUniformLocation(meshProgram_, "uFlat");
  for (auto& [key, items] : batches) {
    if (key.transparent) {
      // Far to near, so blended layers stack right.
      std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Blended surfaces still test against opaque depth but leave none of their own, so they
      // cannot hide what is blended later. The sort covers a single batch; between batches the key
      // order decides.
      gl.DepthMask(GL_FALSE);
    } else {
      gl.Disable(GL_BLEND);
      gl.DepthMask(GL_TRUE);
    }
    // The member vector keeps its capacity, so steady scenes stop allocating after the first
    // frames.
    instanceData_.resize(items.size() * kInstanceFloats);
    float* out = instanceData_.data();
    for (auto& it : items) {
      // Per instance, floats 0 to 15 hold the model matrix, 16 to 19 the colour and 20 to 28 the
      // normal matrix, matching the constructor's offsets.
      std::copy(it.modelCopy.m, it.modelCopy.m + 16, out);
      out[16] = it.color.r;
      out[17] = it.color.g;
      out[18] = it.color.b;
      out[19] = it.color.a;
      NormalMatrix(it.modelCopy, out + 20);
      out += kInstanceFloats;
    }
    gl.Uniform1i(flatLoc, key.flat);
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // BufferData replaces the whole store, so batches can differ in size and draws already issued
    // keep the data they were given.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)), instanceData_.data(),
                  GL_STREAM_DRAW);
    const GpuMesh& g = meshes_[static_cast<size_t>(key.mesh)];
    gl.BindVertexArray(g.vao);
    gl.DrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(items.size()));
    stats.drawCalls++;
    stats.instances += static_cast<int>(items.size());
    // A mesh of 36 indices drawn 10 times adds 120 triangles.
    stats.triangles += g.indexCount / 3 * static_cast<int>(items.size());
  }

  // Lines, trails and particles: one blended, unlit batch.
  effectData_.clear();
  std::vector<Vector3> pts;
  std::vector<float> widths;
  std::vector<Color> colors;
  for (LineRenderer* l : lines) {
    int n = l->positionCount();
    pts.resize(static_cast<size_t>(n));
    widths.resize(static_cast<size_t>(n));
    colors.resize(static_cast<size_t>(n));
    Color tint = l->drawColor();
    for (int i = 0; i < n; i++) {
      // Position along the line by index, not by length: point 1 of 5 gets 0.25, so a width from 1
      // to 0 is 0.75 there. A lone point takes 0, avoiding a division by zero.
      float f = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
      pts[static_cast<size_t>(i)] = l->WorldPosition(i);
      widths[static_cast<size_t>(i)] = (l->startWidth + (l->endWidth - l->startWidth) * f) * l->widthMultiplier;
      colors[static_cast<size_t>(i)] = Mul(Color::Lerp(l->startColor, l->endColor, f), tint);
    }
    PushRibbon(effectData_, pts, widths, colors, camPos);
  }
  for (TrailRenderer* t : trails) {
    int n = t->positionCount();
    pts.clear();
    widths.clear();
    colors.clear();
    Color tint = t->drawColor();
    for (int i = 0; i < n; i++) {
      float life = t->PointLife(i);  // 1 new, 0 old
      // Expired points are left out, so these arrays may end up shorter than n and are filled by
      // appending.
      if (life <= 0) continue;
      pts.push_back(t->GetPosition(i));
      // Blends from endWidth at life 0 to startWidth at life 1, so the trail's newest end has the
      // start width and colour.
      widths.push_back((t->endWidth + (t->startWidth - t->endWidth) * life) * t->widthMultiplier);
      colors.push_back(Mul(Color::Lerp(t->endColor, t->startColor, life), tint));
    }
    PushRibbon(effectData_, pts, widths, colors, camPos);
  }
  for (ParticleSystemRenderer* pr : particles) {
    auto* ps = pr->GetComponent<ParticleSystem>();
    // A renderer without a particle system beside it has nothing to draw.
    if (!ps) continue;
    Color tint = pr->drawColor();
    bool streaks = ps->trailSettings.enabled;
    for (const Particle& p : ps->particles()) {
      Color c = Mul(p.color, tint);
      float h = p.size * 0.5f;
      // Half-size steps along the camera's own axes keep the quad parallel to the screen. A size
      // of 2 puts the corners 1 unit out each way, and their uv of -1 and 1 makes the round dot
      // touch the quad's sides.
      Vector3 r = camRight * h, u = camUp * h;
      Vector3 a = p.position - r - u, b = p.position + r - u, cc = p.position + r + u, d = p.position - r + u;
      PushVertex(effectData_, a, c, -1, -1, 1);
      PushVertex(effectData_, b, c, 1, -1, 1);
      PushVertex(effectData_, cc, c, 1, 1, 1);
      PushVertex(effectData_, a, c, -1, -1, 1);
      PushVertex(effectData_, cc, c, 1, 1, 1);
      PushVertex(effectData_, d, c, -1, 1, 1);
      // A nearly still particle has no direction to stretch along. Otherwise the streak starts
      // where the particle would have been trailSettings.lifetime ago at its present velocity: at
      // speed 4 and lifetime 0.5 it is 2 units long, fading in from alpha 0.
      if (streaks && p.velocity.SqrMagnitude() > 1e-8f) {
        Color tail = c;
        tail.a = 0;
        std::vector<Vector3> s = {p.position - p.velocity * ps->trailSettings.lifetime, p.position};
        float w = p.size * ps->trailSettings.widthOverTrail;
        PushRibbon(effectData_, s, {w, w}, {tail, c}, camPos);
      }
    }
  }
  if (!effectData_.empty()) {
    // Ribbons and quads may wind either way on screen, so culling would drop some of them. Depth
    // testing remains on, which lets solid meshes hide effects.
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    gl.UseProgram(effectProgram_);
    gl.UniformMatrix4fv(gl.GetUniformLocation(effectProgram_, "uViewProj"), 1, GL_FALSE, viewProj.m);
    gl.BindVertexArray(effectVao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, effectVbo_);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectData_.size() * sizeof(float)), effectData_.data(),
                  GL_STREAM_DRAW);
    int verts = static_cast<int>(effectData_.size() / kEffectFloats);
    // Triangles blend in the order they were pushed: lines, then trails, then particles.
    gl.DrawArrays(GL_TRIANGLES, 0, verts);
    stats.drawCalls++;
    stats.triangles += verts / 3;
  }
  gl.BindVertexArray(0);
  // Leaves culling off and depth writes on for whatever draws next; blending stays as the last
  // batch set it.
  gl.Disable(GL_CULL_FACE);
  gl.DepthMask(GL_TRUE);
  return stats;
}
