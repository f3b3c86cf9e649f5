/*
 * Fills the pool with kPoolSize inactive arrows before the first frame, and reports a missing
 * template during validation.
 */
#include "flow/arrow_pool.h"

#include "platform/core/fields.h"
#include "shooting/arrow.h"

namespace volley {

VOLLEY_REGISTER(ArrowPool) { t.Field("objectPrefab", &ArrowPool::objectPrefab); }

void ArrowPool::BeforeFirstFrame() { StartPool(kPoolSize); }

void ArrowPool::Validate(FieldErrors& errors) const {
  if (!objectPrefab) errors.Fail("objectPrefab", "an arrow template (an object with an Arrow component)");
}

}  // namespace volley
