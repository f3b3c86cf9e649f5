#include "flow/game_events.h"

#include "platform/core/fields.h"

VOLLEY_REGISTER(GameEvents) {}
