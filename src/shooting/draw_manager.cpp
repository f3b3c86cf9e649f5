#include "shooting/draw_manager.h"

#include "platform/core/fields.h"

VOLLEY_REGISTER(DrawManager) {}
