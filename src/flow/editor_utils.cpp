#include "flow/editor_utils.h"

#include "platform/core/fields.h"

VOLLEY_REGISTER(EditorUtils) {}
