// Colour overrides for one renderer, leaving its material untouched. Few
// properties are ever set, so a sorted list serves; every unit holds one,
// so this header stays light.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace volley {

class PropertyBlock {
 public:
  void SetColor(const std::string& property, Color c);
  bool HasColor(const std::string& property) const { return Find(property) != nullptr; }
  // Clear (transparent black) when not set.
  Color GetColor(const std::string& property) const;
  void Clear() { colors_.clear(); }
  bool isEmpty() const { return colors_.empty(); }
  // By property name.
  const std::vector<std::pair<std::string, Color>>& colors() const { return colors_; }
  bool operator==(const PropertyBlock& o) const { return colors_ == o.colors_; }

 private:
  const Color* Find(const std::string& property) const;
  std::vector<std::pair<std::string, Color>> colors_;
};

}  // namespace volley
