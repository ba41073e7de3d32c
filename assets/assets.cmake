# The reader's own files. At build time: the backdrop kelvarn.bsv made from its
# editable source by make_backdrop (kvreader-backdrop), and the guide copied
# beside it, in ${CMAKE_BINARY_DIR}/run, the folder `make run` starts the
# reader in and where the reader in the build folder finds its backdrop.
# At install time: the backdrop and the guide in share/kvreader, where the
# installed reader finds its backdrop, and the man page (compressed with gzip
# as Debian has it, when gzip is there).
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

find_program(KV_GZIP gzip)
if(KV_GZIP)
  set(KV_MAN_PAGE ${CMAKE_BINARY_DIR}/man/kvreader.1.gz)
  add_custom_command(
    OUTPUT ${KV_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${KV_ASSETS}/kvreader.1 ${CMAKE_BINARY_DIR}/man/kvreader.1
    # -n: no name or time in the header, so the same page gives the same bytes.
    COMMAND ${KV_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/kvreader.1
    DEPENDS ${KV_ASSETS}/kvreader.1
    COMMENT "Compressing the man page man/kvreader.1.gz"
    VERBATIM)
else()
  set(KV_MAN_PAGE ${KV_ASSETS}/kvreader.1)
endif()

add_custom_target(run_files ALL DEPENDS ${KV_BACKDROP} ${KV_GUIDE} ${KV_MAN_PAGE})

install(FILES ${KV_BACKDROP} ${KV_ASSETS}/guide.txt DESTINATION share/kvreader)
install(FILES ${KV_MAN_PAGE} DESTINATION share/man/man1)

if(KV_TESTS)
  add_test(NAME backdrop_shows_its_picture
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:make_backdrop> -DIMAGE=${KV_BACKDROP}
                   -DPICTURE=${KV_ASSETS}/backdrop.txt -P ${KV_ASSETS}/check_backdrop.cmake)
  add_test(NAME guide_is_a_paged_document
           COMMAND ${CMAKE_COMMAND} -DGUIDE=${KV_GUIDE} -P ${KV_ASSETS}/check_guide.cmake)
endif()
