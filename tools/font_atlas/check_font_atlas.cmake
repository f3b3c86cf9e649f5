# Bakes the atlas again into OUT and fails unless it matches content/fonts
# byte for byte (the committed atlas is stale, or the baking is not deterministic).
#   cmake -DTOOL=make_font_atlas -DFONT=DejaVuSans-Bold.ttf -DCONTENT=content -DOUT=dir -P check_font_atlas.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${TOOL}" "${FONT}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_font_atlas failed (${status})")
endif()
foreach(f interface.png interface.json)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${f}" "${CONTENT}/fonts/${f}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "content/fonts/${f} is not what make_font_atlas makes from ${FONT}; "
                        "remake it: make_font_atlas ${FONT} content/fonts")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
