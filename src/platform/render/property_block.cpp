/*
 * Keeps colours sorted by property name, so one binary search serves lookup and insertion, and
 * equal sets compare equal whatever order they were set in.
 */
#include "platform/render/property_block.h"

#include <algorithm>

namespace volley {

namespace {
bool ByName(const std::pair<std::string, Color>& a, const std::string& b) { return a.first < b; }
}  // namespace

void PropertyBlock::SetColor(const std::string& property, Color c) {
  auto it = std::lower_bound(colors_.begin(), colors_.end(), property, ByName);
  // The search yields either the entry itself or the spot where inserting keeps the order.
  if (it != colors_.end() && it->first == property)
    it->second = c;
  else
    colors_.insert(it, {property, c});
}

// The pointer is good only until the list next changes.
const Color* PropertyBlock::Find(const std::string& property) const {
  auto it = std::lower_bound(colors_.begin(), colors_.end(), property, ByName);
  return it != colors_.end() && it->first == property ? &it->second : nullptr;
}

Color PropertyBlock::GetColor(const std::string& property) const {
  const Color* c = Find(property);
  return c ? *c : Color::Clear();
}

}  // namespace volley
