# The reader's own files. At build time: the backdrop kelvarn.bsv made from its
# editable source by make_backdrop (kvreader-backdrop), and the guide copied
# beside it, in ${CMAKE_BINARY_DIR}/run, the folder `make run` starts the
# reader in and where the reader in the build folder finds its backdrop.
# At install time: the backdrop and the guide in share/kvreader, where the
# installed reader finds its backdrop, and the man pages of the reader and of
# kvreader-backdrop (compressed with gzip as Debian has them, when gzip is there).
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
set(KV_MAN_PAGES)
foreach(page kvreader.1 kvreader-backdrop.1)
  if(KV_GZIP)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${KV_ASSETS}/${page} ${CMAKE_BINARY_DIR}/man/${page}
      # -n: no name or time in the header, so the same page gives the same bytes.
      COMMAND ${KV_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${KV_ASSETS}/${page}
      COMMENT "Compressing the man page man/${page}.gz"
      VERBATIM)
    list(APPEND KV_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND KV_MAN_PAGES ${KV_ASSETS}/${page})
  endif()
endforeach()

add_custom_target(run_files ALL DEPENDS ${KV_BACKDROP} ${KV_GUIDE} ${KV_MAN_PAGES})

install(FILES ${KV_BACKDROP} ${KV_ASSETS}/guide.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/kvreader)
install(FILES ${KV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(KV_TESTS)
  add_test(NAME backdrop_shows_its_picture
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:make_backdrop> -DIMAGE=${KV_BACKDROP}
                   -DPICTURE=${KV_ASSETS}/backdrop.txt -P ${KV_ASSETS}/check_backdrop.cmake)
  add_test(NAME guide_is_a_paged_document
           COMMAND ${CMAKE_COMMAND} -DGUIDE=${KV_GUIDE} -P ${KV_ASSETS}/check_guide.cmake)
endif()
