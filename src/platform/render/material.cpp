/*
 * Turns material JSON into a Material, stopping with a ContentError at the first problem.
 * LoadAsset reads the text and hands it to Parse, which starts from white and the class defaults
 * and lets the keys present override them. The field loader at the end asks Assets<Material> for
 * the file and reports a ContentError again as a failure of the field that named it.
 */
#include "platform/render/material.h"

#include <cmath>

#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/load_context.h"

namespace volley {

Color Material::GetColor(const std::string& property) const {
  auto it = colors_.find(property);
  return it == colors_.end() ? Color::White() : it->second;
}

namespace {
// Fail does not return, and the code after each check counts on that: the size test is what keeps
// the loop inside the four floats.
Color ParseColor(const JsonDoc& doc, const Json& v, const std::string& pointer) {
  Color out;
  if (v.is_string()) {
    if (!Color::ParseHtmlString(v.get<std::string>(), out))
      doc.Fail(pointer, "expected a colour such as \"#RRGGBB\", got " + v.dump());
    return out;
  }
  if (!v.is_array() || v.size() < 3 || v.size() > 4)
    doc.Fail(pointer, "expected a colour [r, g, b] or [r, g, b, a] in 0..1, or \"#RRGGBB\", got " + v.dump());
  // Alpha starts at 1, so [0.2, 0.4, 0.6] comes out opaque.
  float f[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < v.size(); i++) {
    if (!v[i].is_number()) doc.Fail(JsonPointerChild(pointer, i), "expected a number in 0..1, got " + v[i].dump());
    double d = v[i].get<double>();
    if (!std::isfinite(d) || d < 0 || d > 1)
      doc.Fail(JsonPointerChild(pointer, i), "expected a number in 0..1, got " + v[i].dump());
    f[i] = static_cast<float>(d);
  }
  return {f[0], f[1], f[2], f[3]};
}
bool RequireBool(const JsonDoc& doc, const Json& v, const std::string& pointer) {
  if (!v.is_boolean()) doc.Fail(pointer, "expected true or false, got " + v.dump());
  return v.get<bool>();
}
}  // namespace

std::unique_ptr<Material> Material::Parse(const std::string& text, const std::string& shownName) {
  JsonDoc doc = ParseJson(text, shownName);
  const Json& root = doc.root;
  if (!root.is_object()) doc.Fail("", "expected a material object {\"color\": ..., \"shading\": ...}");
  auto m = std::make_unique<Material>();
  m->name = shownName;
  // Stores _Color even when the file has no color key, so HasProperty("_Color") holds for every
  // parsed material, though not for a default-constructed one.
  m->SetColor(Color::White());
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    std::string ptr = JsonPointerChild("", key);
    const Json& v = it.value();
    if (key == "color") {
      m->SetColor(ParseColor(doc, v, ptr));
    } else if (key == "shading") {
      if (v == "flat")
        m->shading = Shading::Flat;
      else if (v == "smooth")
        m->shading = Shading::Smooth;
      else
        doc.Fail(ptr, "expected \"flat\" or \"smooth\", got " + v.dump());
    } else if (key == "transparent") {
      m->transparent = RequireBool(doc, v, ptr);
    } else if (key == "pattern") {
      if (v == "none")
        m->pattern = Pattern::None;
      else if (v == "field")
        m->pattern = Pattern::Field;
      else if (v == "meadow")
        m->pattern = Pattern::Meadow;
      else
        doc.Fail(ptr, "expected \"none\", \"field\" or \"meadow\", got " + v.dump());
    } else if (key == "unlit") {
      m->unlit = RequireBool(doc, v, ptr);
    } else if (key == "colors") {
      // A "_Color" entry in here writes the same slot as the color key, so the one visited later
      // wins.
      if (!v.is_object()) doc.Fail(ptr, "expected an object of named colours {\"_Color\": \"#RRGGBB\"}");
      for (auto c = v.begin(); c != v.end(); ++c)
        m->SetColor(c.key(), ParseColor(doc, c.value(), JsonPointerChild(ptr, c.key())));
    } else {
      // Refusing unknown keys turns a misspelt one into an error instead of a setting that
      // silently keeps its default.
      doc.Fail(ptr, "expected one of the keys color, shading, transparent, unlit, pattern, colors (unknown key '" +
                        key + "')");
    }
  }
  return m;
}

std::unique_ptr<Material> Material::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  std::string text;
  if (!Files::ReadText(fullPath, text)) throw ContentError(shownName + ": expected a readable material file");
  return Parse(text, shownName);
}

void FieldTraits<Material*>::Load(Material*& out, LoadContext& c) {
  // A null in the data means no material, so users of the field must expect a null pointer.
  if (c.value->is_null()) {
    out = nullptr;
    return;
  }
  if (!c.value->is_string()) c.Fail("a material file such as \"materials/ground.json\"");
  try {
    out = Assets<Material>::Get(c.value->get<std::string>());
  } catch (const ContentError& e) {
    c.Fail(std::string("a readable material (") + e.what() + ")");
  }
}

}  // namespace volley
