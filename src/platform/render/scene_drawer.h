// Draws the scene into the current framebuffer: the sky, mesh renderers
// instanced by (mesh, shading, transparency), then lines, trails and
// particles in one blended batch. Internal to the module.
#pragma once

#include <array>
#include <vector>

#include "platform/render/render_server.h"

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
  unsigned meshProgram_ = 0, effectProgram_ = 0, skyProgram_ = 0;
  unsigned instanceVbo_ = 0, effectVao_ = 0, effectVbo_ = 0, skyVao_ = 0;
  std::vector<GpuMesh> meshes_;
  std::vector<float> instanceData_;
  std::vector<float> effectData_;
};
