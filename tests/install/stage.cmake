# Stages the reader as a user gets it, for the tests in install_e2e_test.cpp:
#   -DMODE=install: `cmake --install BUILD --strip --prefix PREFIX` (a folder
#     in OUT), as the README installs it;
#   -DMODE=package: the Debian package built by CPack into OUT, then unpacked
#     with `dpkg-deb -x` into OUT/root.
# cmake -DMODE=install|package -DBUILD=dir -DOUT=dir [-DPREFIX=dir]
#       [-DCPACK=cpack -DDPKG_DEB=dpkg-deb] -P stage.cmake
# Uses what the build made; builds nothing.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: ${rc}\n${out}")
  endif()
endfunction()

if(MODE STREQUAL "install")
  run(${CMAKE_COMMAND} --install ${BUILD} --strip --prefix ${PREFIX})
  message(STATUS "installed into ${PREFIX}")
elseif(MODE STREQUAL "package")
  if(NOT DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb not found: install the Debian package dpkg")
  endif()
  run(${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT})
  file(GLOB packages ${OUT}/*.deb)
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "CPack made ${count} packages in ${OUT}, one expected: ${packages}")
  endif()
  run(${DPKG_DEB} -x ${packages} ${OUT}/root)
  message(STATUS "${packages} unpacked into ${OUT}/root")
else()
  message(FATAL_ERROR "MODE is install or package, not \"${MODE}\"")
endif()
