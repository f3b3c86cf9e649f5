/*
 * Looks the name up once, on construction, so a type registered later leaves it unbound.
 */
#include "platform/core/component_type_name.h"

#include "platform/core/component.h"
#include "platform/core/component_type.h"

namespace volley {

ComponentTypeName::ComponentTypeName(const std::string& name)
    : text_(name), type_(name.empty() ? nullptr : ComponentRegistry::Get().Find(name)) {}

}  // namespace volley
