#pragma once

#include "flow/singleton.h"

namespace volley {

// A scene singleton with nothing of its own yet.
class GameEvents : public Singleton<GameEvents> {
  VOLLEY_COMPONENT(GameEvents)
};

}  // namespace volley
