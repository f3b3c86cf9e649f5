// The path-drawing manager.
#pragma once

#include "flow/singleton.h"

class DrawManager : public Singleton<DrawManager> {
  VOLLEY_COMPONENT(DrawManager)
};
