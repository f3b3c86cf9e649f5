# The browser build's third-party libraries: scripts/web builds them for
# wasm into VOLLEY_WEB_DEPS; this gives them the names the desktop build's
# packages have, so the rest of the build reads the same.
set(VOLLEY_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "wasm libraries built by scripts/web")
set(deps "${VOLLEY_WEB_DEPS}")
foreach(lib libz.a libpng16.a libBulletDynamics.a libRecast.a libSDL2.a)
  if(NOT EXISTS "${deps}/lib/${lib}")
    message(FATAL_ERROR "${deps}/lib/${lib} is missing: build the web libraries with scripts/web")
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${deps}/include")
add_library(PNG::PNG INTERFACE IMPORTED)
target_include_directories(PNG::PNG SYSTEM INTERFACE "${deps}/include")
target_link_libraries(PNG::PNG INTERFACE "${deps}/lib/libpng16.a" "${deps}/lib/libz.a")
# One thread: the engine's workers run their jobs inline.
add_library(Threads::Threads INTERFACE IMPORTED)
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET SYSTEM INTERFACE "${deps}/include/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE "${deps}/lib/libBulletDynamics.a" "${deps}/lib/libBulletCollision.a"
  "${deps}/lib/libLinearMath.a")
set(RECAST_INCLUDE_DIR "${deps}/include/recastnavigation")
set(RECAST_LIB "${deps}/lib/libRecast.a")
set(DETOUR_LIB "${deps}/lib/libDetour.a")
set(DETOUR_CROWD_LIB "${deps}/lib/libDetourCrowd.a")
set(STB_INCLUDE_DIR "${deps}/include/stb")
# SDL2 is linked in, not opened at run time; the GL calls are WebGL 2's.
add_library(volley_drawing_headers INTERFACE)
target_include_directories(volley_drawing_headers SYSTEM INTERFACE "${deps}/include/SDL2")
target_link_libraries(volley_drawing_headers INTERFACE "${deps}/lib/libSDL2.a")

# Exceptions are caught (bad content is an error message, not an abort).
set(VOLLEY_WEB_EH "-fexceptions" CACHE STRING "how exceptions are thrown and caught in wasm")
add_compile_options(${VOLLEY_WEB_EH})
add_link_options(${VOLLEY_WEB_EH})

# Component types register themselves at static initialisation, so the
# program takes the game's libraries whole, as on the desktop.
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
# Its coroutines are std::experimental's, named in std (cmake/web-include).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/cmake/web-include")
add_compile_options(-Wno-deprecated-experimental-coroutine)
# What /usr/include is to the desktop build: the libraries' headers, no more.
include_directories(SYSTEM "${deps}/include")
