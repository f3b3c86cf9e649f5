# Runs the internal-include check on a fixture tree that includes the
# physics module's internal header from places allowed and refused, and
# passes only when the check fails the tree naming exactly the refused ones.
#   cmake -DCHECK=check_internal_includes.cmake -DFIXTURE=tree -P refuses_bad_includes.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${FIXTURE} -P "${CHECK}" RESULT_VARIABLE failed OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
message("${out}")
if(NOT failed)
  message(FATAL_ERROR "the check passed a tree with includes of another module's internals")
endif()
# Refused: game code, another module (relative path), another module's test, a benchmark (angle form),
# the module's own public header.
set(refused "src/units/unit.cpp:4:" "src/platform/navigation/mesh.cpp:2:" "tests/platform/navigation/mesh_test.cpp:4:"
            "bench/raw.h:4:" "src/platform/physics/world.h:4:")
# Allowed: the module's sources (through the src root and relative), its other internal header and its test.
set(allowed "src/platform/physics/body.cpp" "src/platform/physics/shape.cpp" "src/platform/physics/internal/shapes.h"
            "tests/platform/physics/body_test.cpp")
foreach(place ${refused})
  string(FIND "${out}" "${place} includes" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name ${place}")
  endif()
endforeach()
foreach(place ${allowed})
  string(FIND "${out}" "${place}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused ${place}, which may include its own module's internals")
  endif()
endforeach()
list(LENGTH refused count)
string(FIND "${out}" ": ${count} internal include(s) out of place" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check refused other includes than the ${count} expected")
endif()
