#include "shooting/arrow.h"

#include "platform/core/fields.h"

VOLLEY_REGISTER(Arrow) {}
