// Writes "LEVEL n" into the text widget on its own object, once per load.
#pragma once

#include "platform/core/component.h"

namespace volley {

class LevelText : public Component {
  VOLLEY_COMPONENT(LevelText)

 public:
  void BeforeFirstFrame() override;
};

}  // namespace volley
