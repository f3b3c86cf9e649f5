// A unit's whole body from one renderer: a list of primitive parts, each
// riding a bone of the unit. One colour (and one set of overrides) tints
// every part, so a single property override recolours the whole body.
// Bone paths are relative to the unit root, the object this renderer's
// object hangs under ("" is the root itself):
//   { "type": "BodyRenderer", "material": "materials/archer.json",
//     "parts": [ { "bone": "Hips/Spine/Chest/Head", "mesh": "sphere",
//                  "position": [0, 0.13, 0], "size": [0.26, 0.28, 0.26] } ] }
#pragma once

#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace volley {

struct BodyPart {
  std::string bone;
  PrimitiveType mesh = PrimitiveType::Box;
  Vector3 position;
  Quaternion rotation;
  Vector3 size{1, 1, 1};
  // Multiplies the renderer's colour: darker boots, a lighter face.
  Color tint = Color::White();
  static void Describe(RecordBuilder<BodyPart>& b);
};

class BodyRenderer : public Renderer {
  VOLLEY_COMPONENT(BodyRenderer)
 public:
  std::vector<BodyPart> parts;
  // Optional: gives this renderer its own copy of the material in this colour.
  Color color{-1, -1, -1, -1};

  // The bone a part rides; the unit root when the path is empty.
  Node* PartBone(size_t i) const;
  Matrix4 PartMatrix(size_t i) const;
  Color PartColor(size_t i) const;
  Bounds bounds() const override;

  void Create() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Node* unitRoot() const;
  void Bind() const;
  // Runtime: resolved once per copy, since copies have bones of their own.
  mutable NoCopy<std::vector<Node*>> bones_;
};

}  // namespace volley
