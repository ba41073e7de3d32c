# The reader's own files. At build time: the backdrop kelvarn.bsv made from its
# editable source by make_backdrop, and the guide copied beside it, in
# ${CMAKE_BINARY_DIR}/run, the folder `make run` starts the reader in.
# At install time: the backdrop, the guide and the man page.
set(KV_ASSETS ${CMAKE_CURRENT_LIST_DIR})
set(KV_RUN_DIR ${CMAKE_BINARY_DIR}/run)
set(KV_BACKDROP ${KV_RUN_DIR}/kelvarn.bsv)
set(KV_GUIDE ${KV_RUN_DIR}/guide.txt)

add_custom_command(
  OUTPUT ${KV_BACKDROP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_RUN_DIR}
  COMMAND make_backdrop ${KV_ASSETS}/backdrop.txt ${KV_ASSETS}/backdrop.colors ${KV_BACKDROP}
  DEPENDS make_backdrop ${KV_ASSETS}/backdrop.txt ${KV_ASSETS}/backdrop.colors
  COMMENT "Making the backdrop run/kelvarn.bsv"
  VERBATIM)

add_custom_command(
  OUTPUT ${KV_GUIDE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_RUN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_ASSETS}/guide.txt ${KV_GUIDE}
  DEPENDS ${KV_ASSETS}/guide.txt
  COMMENT "Copying the guide to run/guide.txt"
  VERBATIM)

add_custom_target(run_files ALL DEPENDS ${KV_BACKDROP} ${KV_GUIDE})

install(FILES ${KV_BACKDROP} ${KV_ASSETS}/guide.txt DESTINATION share/kvreader)
install(FILES ${KV_ASSETS}/kvreader.1 DESTINATION share/man/man1)

if(KV_TESTS)
  add_test(NAME backdrop_shows_its_picture
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:make_backdrop> -DIMAGE=${KV_BACKDROP}
                   -DPICTURE=${KV_ASSETS}/backdrop.txt -P ${KV_ASSETS}/check_backdrop.cmake)
  add_test(NAME guide_is_a_paged_document
           COMMAND ${CMAKE_COMMAND} -DGUIDE=${KV_GUIDE} -P ${KV_ASSETS}/check_guide.cmake)
endif()
