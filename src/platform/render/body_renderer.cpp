/*
 * Works out what drawing needs for each part: a matrix from its bone and local placement, and a
 * colour from the renderer's colour and the part's tint. Bone paths are resolved once into a
 * mutable list that PartBone fills on demand, so const queries such as bounds work before Create.
 * Create throws that list away and resolves it afresh.
 */
#include "platform/render/body_renderer.h"

#include "platform/core/fields.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace volley {

void BodyPart::Describe(RecordBuilder<BodyPart>& b) {
  b.Field("bone", &BodyPart::bone);
  b.Field("mesh", &BodyPart::mesh);
  b.Field("position", &BodyPart::position);
  b.Field("rotation", &BodyPart::rotation);
  b.Field("size", &BodyPart::size);
  b.Field("tint", &BodyPart::tint);
}

VOLLEY_REGISTER(BodyRenderer) {
  t.Field("parts", &BodyRenderer::parts);
  t.Field("material", &BodyRenderer::materialField);
  t.Field("color", &BodyRenderer::color);
}

Node* BodyRenderer::unitRoot() const {
  // The cast lets const methods store and return nodes that callers may change. A node without a
  // parent serves as its own root.
  Node* n = const_cast<Node*>(node());
  return n->parent() ? n->parent() : n;
}

void BodyRenderer::Bind() const {
  auto& b = *bones_;
  // Equal sizes count as bound, so adding or removing parts triggers a new lookup, while a changed
  // path alone is picked up only once Create clears the list.
  if (b.size() == parts.size()) return;
  b.clear();
  Node* root = unitRoot();
  for (const BodyPart& p : parts) {
    Node* bone = p.bone.empty() ? root : root->Find(p.bone);
    if (!bone) {
      // Content checks this at load; a part set in code may still miss.
      Log::Warning("BodyRenderer on '" + name() + "': no bone '" + p.bone + "' below '" + root->name() +
                   "'; the part rides the unit root");
      // A miss still adds an entry, which keeps bones_[i] matched to parts[i].
      bone = root;
    }
    b.push_back(bone);
  }
}

Node* BodyRenderer::PartBone(size_t i) const {
  Bind();
  return (*bones_)[i];
}

Matrix4 BodyRenderer::PartMatrix(size_t i) const {
  const BodyPart& p = parts[i];
  // The part's size, rotation and position apply first, in bone space; the bone then carries the
  // result into the world.
  return PartBone(i)->localToWorldMatrix() * Matrix4::TRS(p.position, p.rotation, p.size);
}

Color BodyRenderer::PartColor(size_t i) const {
  Color c = drawColor(), t = parts[i].tint;
  return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
}

Bounds BodyRenderer::bounds() const {
  if (parts.empty()) return Bounds(node()->position(), Vector3::Zero());
  Bounds b = TransformBounds(Mesh::Primitive(parts[0].mesh).bounds, PartMatrix(0));
  for (size_t i = 1; i < parts.size(); i++)
    b.Encapsulate(TransformBounds(Mesh::Primitive(parts[i].mesh).bounds, PartMatrix(i)));
  return b;
}

void BodyRenderer::Create() {
  Renderer::Create();
  // The default of -1 means no colour was given, and red alone is tested for it.
  if (color.r >= 0) material()->SetColor(color);
  bones_->clear();
  Bind();
}

void BodyRenderer::Validate(FieldErrors& errors) const {
  Node* root = unitRoot();
  for (size_t i = 0; i < parts.size(); i++) {
    const BodyPart& p = parts[i];
    if (!p.bone.empty() && !root->Find(p.bone))
      errors.Fail("parts",
                  "a bone path below '" + root->name() + "' in part " + std::to_string(i) + " (no '" + p.bone + "')");
    if (p.size.x < 0 || p.size.y < 0 || p.size.z < 0)
      errors.Fail("parts", "a size of zero or more in part " + std::to_string(i));
  }
}

}  // namespace volley
