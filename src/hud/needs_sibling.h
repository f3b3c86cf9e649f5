// The hints move what sits on their own object; without it there is nothing to animate.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace volley {

template <class W>
void NeedSibling(const Component& c, FieldErrors& errors, const char* what) {
  if (!c.GetComponent<W>()) errors.Fail("type", std::string(what) + " on the same object");
}

}  // namespace volley
