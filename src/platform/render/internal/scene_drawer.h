// Draws the scene into the current framebuffer: the sky, the sun's shadow
// map, mesh renderers instanced by (mesh, shading, transparency, pattern),
// then lines, trails and particles in one blended batch. Internal to the module.
#pragma once

#include <array>
#include <vector>

#include "platform/render/render_server.h"

namespace volley {

class SceneDrawer {
 public:
  SceneDrawer();
  ~SceneDrawer();
  // Draws into the bound framebuffer of `width` by `height` pixels.
  DrawStats Draw(int width, int height);

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  void DrawSky(int width, int height, DrawStats& stats);
  // Makes the sun's depth target of `size` squared; false when GL refuses it.
  bool PrepareShadowMap(int size);
  unsigned meshProgram_ = 0, effectProgram_ = 0, skyProgram_ = 0, depthProgram_ = 0;
  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 0;
  unsigned instanceVbo_ = 0, effectVao_ = 0, effectVbo_ = 0, skyVao_ = 0;
  std::vector<GpuMesh> meshes_;
  std::vector<float> instanceData_;
  std::vector<float> effectData_;
};

}  // namespace volley
