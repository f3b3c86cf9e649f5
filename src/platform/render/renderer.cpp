/*
 * Works out how a renderer looks and how much world space it covers. Colour comes from the
 * property override first, then the effective material, then white. Shading, pattern and
 * transparency read that same material, which is the private copy once material() has made one.
 * Create turns the designer fields into this state, so they have to be filled in before it runs.
 */
#include "platform/render/renderer.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/scene_object.h"

namespace volley {

void Renderer::Create() {
  // A material set before Create wins over the designer field.
  if (!shared_) shared_ = materialField;
}

void Renderer::SetSharedMaterial(Material* m) {
  shared_ = m;
  own_.reset();
}

Material* Renderer::material() {
  if (!own_.get()) {
    // The copy is taken once, so later edits to the shared material no longer reach this renderer.
    auto copy = shared_ ? std::make_unique<Material>(*shared_) : std::make_unique<Material>(Color::White());
    copy->name = (shared_ ? shared_->name : std::string("default")) + " (copy)";
    own_.reset(std::move(copy));
  }
  return own_.get();
}

void Renderer::SetPropertyOverride(const std::string& property, Color c) { block_.SetColor(property, c); }

Color Renderer::drawColor() const {
  if (block_.HasColor("_Color")) return block_.GetColor("_Color");
  const Material* m = sharedMaterial();
  return m ? m->color() : Color::White();
}

bool Renderer::drawTransparent() const {
  const Material* m = sharedMaterial();
  // An override with alpha 0.5 makes even an opaque material blend.
  return (m && m->transparent) || drawColor().a < 0.999f;
}

Shading Renderer::drawShading() const {
  const Material* m = sharedMaterial();
  return m ? m->shading : Shading::Flat;
}

Pattern Renderer::drawPattern() const {
  const Material* m = sharedMaterial();
  return m ? m->pattern : Pattern::None;
}

Bounds TransformBounds(const Bounds& local, const Matrix4& m) {
  // The box's centre moves; its half-size grows by the absolute matrix.
  Vector3 c = m.MultiplyPoint3x4(local.center);
  Vector3 e;
  // A box with half-size 1 on each axis, turned 45 degrees about z, gets an x extent of 0.707 +
  // 0.707 = 1.414.
  for (int row = 0; row < 3; row++)
    e[row] = std::fabs(m.at(row, 0)) * local.extents.x + std::fabs(m.at(row, 1)) * local.extents.y +
             std::fabs(m.at(row, 2)) * local.extents.z;
  Bounds b;
  b.center = c;
  b.extents = e;
  return b;
}

namespace {
void ApplyDesignerColor(Renderer& r, Color c) {
  // Negative red, the field's default, means no colour was chosen. Going through material() leaves
  // the shared material untouched.
  if (c.r >= 0) r.material()->SetColor(c);
}
}  // namespace

Bounds MeshRenderer::bounds() const { return TransformBounds(meshData().bounds, node()->localToWorldMatrix()); }

void MeshRenderer::Create() {
  Renderer::Create();
  ApplyDesignerColor(*this, color);
}

Bounds SkinnedMeshRenderer::bounds() const { return TransformBounds(meshData().bounds, node()->localToWorldMatrix()); }

void SkinnedMeshRenderer::Create() {
  Renderer::Create();
  ApplyDesignerColor(*this, color);
}

VOLLEY_REGISTER(MeshRenderer) {
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("material", &MeshRenderer::materialField);
  t.Field("color", &MeshRenderer::color);
}

VOLLEY_REGISTER(SkinnedMeshRenderer) {
  t.Field("mesh", &SkinnedMeshRenderer::mesh);
  t.Field("material", &SkinnedMeshRenderer::materialField);
  t.Field("color", &SkinnedMeshRenderer::color);
}

}  // namespace volley
