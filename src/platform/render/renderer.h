// Renderers: what the drawing server draws, with a shared material, an
// optional copy of their own, per-renderer colour overrides and world bounds.
#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace volley {

// Holds a renderer's own material; copying a renderer copies it too, so an
// instantiated copy never shares the original's private material.
class OwnedMaterial {
 public:
  OwnedMaterial() = default;
  OwnedMaterial(const OwnedMaterial& o) : m_(o.m_ ? std::make_unique<Material>(*o.m_) : nullptr) {}
  OwnedMaterial& operator=(const OwnedMaterial& o) {
    m_ = o.m_ ? std::make_unique<Material>(*o.m_) : nullptr;
    return *this;
  }
  Material* get() const { return m_.get(); }
  void reset(std::unique_ptr<Material> m = nullptr) { m_ = std::move(m); }

 private:
  std::unique_ptr<Material> m_;
};

class Renderer : public Component {
 public:
  // The material as loaded ("material" field) or as set; may be null (white).
  Material* sharedMaterial() const { return own_.get() ? own_.get() : shared_; }
  // Replaces the material; a copy made by material() is dropped.
  void SetSharedMaterial(Material* m);
  // This renderer's own copy of its material, made on the first call;
  // changing it changes this renderer only.
  Material* material();
  bool hasOwnMaterial() const { return own_.get() != nullptr; }

  void SetPropertyOverride(const std::string& property, Color c);
  void ClearPropertyOverrides() { block_.Clear(); }
  void GetPropertyBlock(PropertyBlock& out) const { out = block_; }
  void SetPropertyBlock(const PropertyBlock& block) { block_ = block; }
  const PropertyBlock& propertyBlock() const { return block_; }

  // The colour drawn: the override, else the material's, else white.
  Color drawColor() const;
  bool drawTransparent() const;
  Shading drawShading() const;
  Pattern drawPattern() const;

  // World axis-aligned bounds.
  virtual Bounds bounds() const = 0;

  Material* materialField = nullptr;  // designer field "material"

  void Create() override;

 protected:
  Material* shared_ = nullptr;
  OwnedMaterial own_;
  PropertyBlock block_;
};

class MeshRenderer : public Renderer {
  VOLLEY_COMPONENT(MeshRenderer)
 public:
  PrimitiveType mesh = PrimitiveType::Box;
  // Optional: gives this renderer its own copy of the material in this colour.
  Color color{-1, -1, -1, -1};

  const Mesh& meshData() const { return Mesh::Primitive(mesh); }
  Bounds bounds() const override;
  void Create() override;
};

// A body whose mesh follows a skeleton. Units are built of rigid parts, so
// it draws like a mesh renderer; it exists so bounds queries can tell the two apart.
class SkinnedMeshRenderer : public Renderer {
  VOLLEY_COMPONENT(SkinnedMeshRenderer)
 public:
  PrimitiveType mesh = PrimitiveType::Capsule;
  Color color{-1, -1, -1, -1};

  const Mesh& meshData() const { return Mesh::Primitive(mesh); }
  Bounds bounds() const override;
  void Create() override;
};

// World bounds of a local box under a transform.
Bounds TransformBounds(const Bounds& local, const Matrix4& localToWorld);

}  // namespace volley
