#pragma once

#include "platform/core/component.h"

namespace volley {

// Declares nothing; kept so scenes that name it still load.
class EditorUtils : public Component {
  VOLLEY_COMPONENT(EditorUtils)
};

}  // namespace volley
