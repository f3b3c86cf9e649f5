/*
 * Registers the callable methods of two recorder types under string names for the interface tests.
 */
#include "interface_test_util.h"
#include "platform/core/fields.h"

namespace volley {

VOLLEY_REGISTER(TapRecorder) {
  t.Method("Retry", &TapRecorder::Retry);
  t.Method("VibrationToggle", &TapRecorder::VibrationToggle);
}

VOLLEY_REGISTER(OtherRecorder) { t.Method("Retry", &OtherRecorder::Retry); }

}  // namespace volley
