/*
 * Registers the empty singleton type, with no fields or methods.
 */
#include "flow/game_events.h"

#include "platform/core/fields.h"

namespace volley {

VOLLEY_REGISTER(GameEvents) {}

}  // namespace volley
