# The fault-injection tests: a library preloaded into the reader that makes
# its calls fail one at a time (built for the tests only, without the
# sanitizers, which it passes every call on to), and the tests that sweep
# the reader's call sites with it. `make faults` runs the full sweep.
add_library(kvfaults MODULE ${CMAKE_SOURCE_DIR}/tests/faults/fault_shim.cpp)
target_compile_options(kvfaults PRIVATE -fno-sanitize=all)
target_link_options(kvfaults PRIVATE -fno-sanitize=all)
target_link_libraries(kvfaults PRIVATE ${CMAKE_DL_LIBS})

file(GLOB KV_FAULT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/faults/*_test.cpp)
kv_add_program(fault_tests ${KV_FAULT_TESTS} ${CMAKE_SOURCE_DIR}/tests/faults/faults.cpp
               ${CMAKE_SOURCE_DIR}/tests/faults/sessions.cpp ${CMAKE_SOURCE_DIR}/tests/harness.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/process.cpp)
target_link_libraries(fault_tests PRIVATE kvconsole PkgConfig::VTERM GTest::gtest GTest::gtest_main
                                          util)
target_compile_definitions(fault_tests PRIVATE KV_BARE_BINARY="${KV_BARE_BINARY}"
                                               KV_FAULT_SHIM="$<TARGET_FILE:kvfaults>"
                                               KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fault_tests kvreader kvfaults)
# The full sweep's shards take minutes each.
gtest_discover_tests(fault_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 1800)
