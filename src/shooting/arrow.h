// An arrow, handed out by the ArrowPool.
#pragma once

#include "platform/core/component.h"

class Arrow : public Component {
  VOLLEY_COMPONENT(Arrow)
};
