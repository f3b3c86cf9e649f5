# Runs the light-header check on a fixture tree with one light header and one
# that reads <map> through another, and passes only when the check fails
# naming the heavy one and the header that brought <map> in.
#   cmake -DCHECK=check_light_headers.cmake -DCXX=compiler -DFIXTURE=tree -P refuses_heavy_headers.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DCXX=${CXX} -DROOT=${FIXTURE} "-DHEADERS=units/light.h;units/heavy.h" -P
                        "${CHECK}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT failed)
  message(FATAL_ERROR "the check passed a header that reads <map>")
endif()
if(NOT out MATCHES "src/units/heavy.h reaches <map> through src/units/base.h -> [^\n]*/map\n")
  message(FATAL_ERROR "the check did not name units/heavy.h and the chain through units/base.h")
endif()
if(out MATCHES "units/light.h reaches")
  message(FATAL_ERROR "the check refused units/light.h, which reads only <string>")
endif()
