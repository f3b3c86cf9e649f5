# How the browser (or node) program is linked: volley.js and volley.wasm in
# VOLLEY_WEB_OUT; for the browser also volley.data, the packed content.
set(VOLLEY_WEB_HOST "browser" CACHE STRING "browser: the page's build; node: the headless build run by node")
set(VOLLEY_WEB_OUT "${CMAKE_BINARY_DIR}/out" CACHE PATH "where volley.js goes")
set_target_properties(volley PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VOLLEY_WEB_OUT}" SUFFIX ".js")
set(web_link -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB)
if(VOLLEY_WEB_HOST STREQUAL "node")
  # The real file system: the same content, recordings and traces as the desktop's.
  list(APPEND web_link -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
else()
  set(font_in_page "${VOLLEY_FONT_FILE}")
  list(APPEND web_link -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lidbfs.js
       "-sEXPORTED_FUNCTIONS=_main,_volley_set_safe_area,_volley_frames_run"
       "-sEXPORTED_RUNTIME_METHODS=ccall"
       "--pre-js=${CMAKE_SOURCE_DIR}/app/web/pre.js"
       "--preload-file=${VOLLEY_CONTENT_DIR}@/content" "--exclude-file=${VOLLEY_CONTENT_DIR}/bench"
       "--preload-file=${VOLLEY_FONT_FILE}@${VOLLEY_FONT_FILE}")
  set_property(TARGET volley APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/app/web/pre.js")
endif()
target_link_options(volley PRIVATE ${web_link})
target_compile_definitions(volley PRIVATE VOLLEY_WEB_HOST_${VOLLEY_WEB_HOST})
