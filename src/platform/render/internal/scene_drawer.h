// Draws the scene into the current framebuffer: the sky, the sun's shadow
// map, mesh renderers instanced by (mesh, shading, transparency, pattern),
// then lines, trails and particles in one blended batch. Internal to the module.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/internal/gl_program.h"
#include "platform/render/render_server.h"

namespace volley {

class Renderer;
class RenderSettings;
class LineRenderer;
class TrailRenderer;
class ParticleSystemRenderer;

class SceneDrawer {
 public:
  SceneDrawer();
  ~SceneDrawer();
  SceneDrawer(const SceneDrawer&) = delete;
  SceneDrawer& operator=(const SceneDrawer&) = delete;
  // Draws into the bound framebuffer of `width` by `height` pixels.
  DrawStats Draw(int width, int height);

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  // Batches draw in this key's order: opaque first, then by mesh, shading, pattern.
  struct Key {
    int mesh = 0, flat = 0, transparent = 0, pattern = 0;
  };
  struct Item {
    Matrix4 model;
    Color color;
    float depth;  // along the camera's forward axis
  };
  // An item's place in the frame's sorted order; `index` keeps gather order within a key.
  struct Slot {
    Key key;
    unsigned index;
  };
  // A run of instances in the shared buffer; the first `casters` cast a shadow.
  struct Batch {
    Key key;
    size_t first, count, casters;
  };
  struct View {
    Matrix4 viewProj;
    Vector3 pos, forward, right, up;
  };
  struct Sun {
    Matrix4 viewProj;
    Vector3 dir;
    Color color;
    bool shadows;
  };

  void MakeMeshes();
  void MakeEffectBuffers();
  void DrawSky(DrawStats& stats);
  void Gather(const View& view);
  void GatherRenderer(Renderer* r, const View& view);
  void Add(Key key, const Matrix4& m, Color c, const View& view);
  void BuildBatches();
  // Writes a run of one key's instances; returns how many lead as casters.
  size_t WriteInstances(std::span<Slot> run);
  Sun PrepareSun(const RenderSettings& set);
  int BindBatch(const Batch& b, bool coarse);
  void DrawShadowMap(const Sun& sun, int width, int height, DrawStats& stats);
  void SetMeshUniforms(const View& view, const Sun& sun, const RenderSettings& set);
  void DrawMeshes(const View& view, const Sun& sun, const RenderSettings& set, DrawStats& stats);
  void BuildEffects(const View& view);
  void PushLine(const LineRenderer& l, Vector3 camPos);
  void PushTrail(const TrailRenderer& t, Vector3 camPos);
  void PushParticles(const ParticleSystemRenderer& pr, const View& view);
  void PushRibbon(std::span<const Vector3> pts, std::span<const float> widths, std::span<const Color> colors,
                  Vector3 camPos);
  void DrawEffects(const View& view, DrawStats& stats);
  // Makes the sun's depth target of `size` squared; false when GL refuses it.
  bool PrepareShadowMap(int size);

  GlProgram meshProgram_, effectProgram_, skyProgram_, depthProgram_;
  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 0;
  unsigned instanceVbo_ = 0, effectVao_ = 0, effectVbo_ = 0, skyVao_ = 0;
  std::vector<GpuMesh> meshes_;
  // The frame's working sets, kept so a steady frame allocates nothing.
  std::vector<Item> items_;
  std::vector<Slot> slots_;
  std::vector<Batch> batches_;
  std::vector<LineRenderer*> lines_;
  std::vector<TrailRenderer*> trails_;
  std::vector<ParticleSystemRenderer*> particles_;
  std::vector<Vector3> pts_, left_, right_;
  std::vector<float> widths_;
  std::vector<Color> colors_;
  std::vector<float> instanceData_;
  std::vector<float> effectData_;
};

}  // namespace volley
