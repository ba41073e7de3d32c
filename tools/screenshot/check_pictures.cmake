# Takes the README's pictures again and compares them with those in docs/.
# cmake -DSCREENSHOT=screenshot -DREADER=kvreader -DRUN=build/run -DDOCS=docs -DOUT=dir
#       -P check_pictures.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SCREENSHOT} ${READER} ${RUN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "screenshot failed: ${rc}")
endif()
foreach(picture picker.svg viewer.svg)
  file(READ ${OUT}/${picture} taken)
  file(READ ${DOCS}/${picture} kept)
  if(NOT taken STREQUAL kept)
    message(FATAL_ERROR "docs/${picture} differs from the program's screen now "
                        "(${OUT}/${picture}): run make docs and commit the pictures")
  endif()
endforeach()
message(STATUS "docs/picker.svg and docs/viewer.svg show the program as it is")
