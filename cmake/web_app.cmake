# Two links of the same objects: volley (the page's: volley.js, volley.wasm
# and volley.data, the packed content, in VOLLEY_WEB_OUT) and volley_node
# (headless under node on the real file system, in VOLLEY_WEB_NODE_OUT), so
# the same wasm code can replay a recording beside the desktop's.
set(VOLLEY_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "where the page's volley.js goes")
set(VOLLEY_WEB_NODE_OUT "${CMAKE_SOURCE_DIR}/build/web-node" CACHE PATH "where node's volley.js goes")
set(web_link -sALLOW_MEMORY_GROWTH=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)

set_target_properties(volley PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VOLLEY_WEB_OUT}" SUFFIX ".js")
target_compile_definitions(volley PRIVATE VOLLEY_WEB_HOST_browser)
# The page starts with room for a level, so memory does not grow mid-play.
target_link_options(volley PRIVATE ${web_link} -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -lidbfs.js
  "-sEXPORTED_FUNCTIONS=_main,_volley_set_safe_area,_volley_frames_run"
  "--pre-js=${CMAKE_SOURCE_DIR}/app/web/pre.js"
  "--preload-file=${VOLLEY_CONTENT_DIR}@/content" "--exclude-file=${VOLLEY_CONTENT_DIR}/bench"
  "--preload-file=${VOLLEY_FONT_FILE}@${VOLLEY_FONT_FILE}")
set_property(TARGET volley APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/app/web/pre.js")

add_executable(volley_node ${app_sources})
volley_link_all(volley_node)
add_dependencies(volley_node volley_build_info)
target_include_directories(volley_node PRIVATE "${CMAKE_BINARY_DIR}/generated")
set_target_properties(volley_node PROPERTIES OUTPUT_NAME volley RUNTIME_OUTPUT_DIRECTORY "${VOLLEY_WEB_NODE_OUT}"
  SUFFIX ".js")
# Node starts small, so the memory it ends with is what the run needed.
target_link_options(volley_node PRIVATE ${web_link} -sINITIAL_MEMORY=16MB -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  "--pre-js=${CMAKE_SOURCE_DIR}/app/web/node_pre.js")
set_property(TARGET volley_node APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/app/web/node_pre.js")
