/*
 * Registers the component type, with no fields or methods.
 */
#include "flow/editor_utils.h"

#include "platform/core/fields.h"

namespace volley {

VOLLEY_REGISTER(EditorUtils) {}

}  // namespace volley
