# Fails when a game header (or the component base every one reads) reaches a
# standard header that would double what each source parses: smart
# pointers, callables, maps and sets, locks, atomics and threads, the
# algorithms, or the JSON library. Those belong in the sources, or in the
# headers that need them (component_type.h, routine.h, fields.h).
#   cmake -DCXX=compiler -DROOT=tree -DHEADERS="a.h;b.h" -P check_light_headers.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var CXX ROOT HEADERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_light_headers: ${var} is not set")
  endif()
endforeach()
set(heavy memory functional map unordered_map set mutex atomic thread algorithm json.hpp)
set(bad 0)
foreach(header ${HEADERS})
  execute_process(COMMAND "${CXX}" -std=c++20 -I "${ROOT}/src" -H -fsyntax-only -x c++ "${ROOT}/src/${header}"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE tree)
  if(failed)
    message(FATAL_ERROR "check_light_headers: src/${header} does not compile on its own:\n${tree}")
  endif()
  # -H prints one line per header read, dots for depth; the first line naming
  # a heavy header shows who brought it in through the lines just above it.
  string(REPLACE "\n" ";" lines "${tree}")
  set(chain "")
  foreach(line ${lines})
    if(NOT line MATCHES "^(\\.+) (.+)$")
      continue()
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" depth)
    string(REPLACE "${ROOT}/" "" path "${CMAKE_MATCH_2}")
    list(LENGTH chain have)
    while(have GREATER_EQUAL depth)
      list(POP_BACK chain)
      list(LENGTH chain have)
    endwhile()
    list(APPEND chain "${path}")
    get_filename_component(name "${path}" NAME)
    if(name IN_LIST heavy)
      list(JOIN chain " -> " via)
      message("src/${header} reaches <${name}> through ${via}")
      math(EXPR bad "${bad} + 1")
      break()
    endif()
  endforeach()
endforeach()
if(bad GREATER 0)
  message(FATAL_ERROR "check_light_headers: ${bad} light header(s) read a heavy standard header")
endif()
