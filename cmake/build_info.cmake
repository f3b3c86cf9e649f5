# Writes OUT, the header with the version and the commit the game is built
# from, and touches it only when they change, so a build after a commit
# relinks the game and an unchanged tree rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -DFROM_BUILD=... -P build_info.cmake
set(commit "unknown")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND head)
    set(commit "${head}")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      string(APPEND commit "-modified")
    endif()
  endif()
endif()
set(text "// Made by cmake/build_info.cmake at build time.
#pragma once
#define VOLLEY_VERSION \"${VERSION}\"
#define VOLLEY_COMMIT \"${commit}\"
// The source tree's content folder, relative to the build folder.
#define VOLLEY_CONTENT_FROM_BUILD \"${FROM_BUILD}\"
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
