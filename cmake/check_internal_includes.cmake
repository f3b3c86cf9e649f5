# Fails when a source includes an engine module's private header where it may not: a
# header under src/platform/MODULE/internal/ may be included only from
# src/platform/MODULE/ and from that module's tests, tests/platform/MODULE/,
# and not from the module's public headers, which would hand it to every
# user of the module.
# Includes are read as written, both through the src root
# ("platform/physics/internal/x.h") and relative to the including file
# ("../physics/internal/x.h"). tests/fixtures holds trees made to fail it.
#   cmake -DROOT=tree [-DSTAMP=file] -P check_internal_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "check_internal_includes: ROOT (the tree to check) is not set")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)
set(sources)
foreach(top src app tests bench)
  file(GLOB_RECURSE found "${root}/${top}/*.h" "${root}/${top}/*.hpp" "${root}/${top}/*.cpp" "${root}/${top}/*.cc")
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "^${root}/tests/fixtures/")
list(SORT sources)

set(bad 0)
foreach(source ${sources})
  file(RELATIVE_PATH from "${root}" "${source}")
  get_filename_component(dir "${source}" DIRECTORY)
  # Most sources name no internal header at all; only those are read line by line.
  file(STRINGS "${source}" hits REGEX "internal/")
  if(NOT hits)
    continue()
  endif()
  # One list item per line, empty ones kept, so the numbers are the file's;
  # the characters CMake lists treat specially are swapped out first.
  file(READ "${source}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*internal/[^>\"]*)[>\"]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    # Through the src root, or else relative to the including file.
    set(module "")
    if(included MATCHES "^platform/([^/]+)/internal/")
      set(module "${CMAKE_MATCH_1}")
    else()
      get_filename_component(target "${included}" ABSOLUTE BASE_DIR "${dir}")
      file(RELATIVE_PATH target "${root}" "${target}")
      if(target MATCHES "^src/platform/([^/]+)/internal/")
        set(module "${CMAKE_MATCH_1}")
      endif()
    endif()
    if(NOT module)
      continue()
    endif()
    if(from MATCHES "^src/platform/${module}/[^/]+\\.(h|hpp)$")
      message("${from}:${line_number}: includes \"${included}\", internal to the ${module} module, from a public "
              "header: only the module's sources, its internal/ headers and its tests may include it")
      math(EXPR bad "${bad} + 1")
      continue()
    endif()
    if(from MATCHES "^(src|tests)/platform/${module}/")
      continue()
    endif()
    message("${from}:${line_number}: includes \"${included}\", internal to the ${module} module: only "
            "src/platform/${module}/ and tests/platform/${module}/ may include it")
    math(EXPR bad "${bad} + 1")
  endforeach()
endforeach()

if(bad GREATER 0)
  message(FATAL_ERROR "check_internal_includes: ${bad} internal include(s) out of place")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
