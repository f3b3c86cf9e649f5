// Materials: a shading mode, transparency and named colour properties
// ("_Color" is the main colour), loaded from content/materials/*.json:
//   { "color": "#RRGGBB" | [r, g, b(, a)], "shading": "flat" | "smooth",
//     "transparent": false, "pattern": "none" | "field" | "meadow",
//     "colors": { "_EmissionColor": "#000000" } }
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/field_traits.h"
#include "platform/core/math.h"
#include "platform/render/property_block.h"

namespace volley {

enum class Shading { Flat, Smooth };
// A ground drawn in the shader over its colour: the field has mown stripes,
// tufts and a chalked border; the meadow around it has softer tufts. Patterned
// surfaces receive shadows but cast none.
enum class Pattern { None, Field, Meadow };

class Material {
 public:
  Material() = default;
  explicit Material(Color mainColor) { SetColor(mainColor); }

  std::string name;  // the content path, or "<name> (copy)"
  Shading shading = Shading::Flat;
  bool transparent = false;
  // Drawn without light (particles, lines, trails).
  bool unlit = false;
  Pattern pattern = Pattern::None;

  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }
  // White when the property is not there.
  Color GetColor(const std::string& property) const;
  void SetColor(const std::string& property, Color c) { colors_[property] = c; }
  bool HasProperty(const std::string& property) const { return colors_.count(property) != 0; }
  const std::map<std::string, Color>& colors() const { return colors_; }

  // For Assets<Material>; throws ContentError naming the file, line and key.
  static std::unique_ptr<Material> LoadAsset(const std::string& fullPath, const std::string& shownName);
  static std::unique_ptr<Material> Parse(const std::string& text, const std::string& shownName);

 private:
  std::map<std::string, Color> colors_;
};

// A material field: "materials/ground.json", relative to the content folder.
template <>
struct FieldTraits<Material*> {
  static constexpr const char* kName = "material";
  static void Load(Material*& out, LoadContext& c);
  static void Remap(Material*&, const RemapTable&) {}
};

}  // namespace volley
