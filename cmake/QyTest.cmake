# qy_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per test group, registered with CTest by test name.
include(GoogleTest)

# A test's own code is set-up and checks around the engine's optimised
# libraries and module: -Og compiles it a fifth faster than -O2 and the tests
# run as fast. Its shallower flow analysis warns of uninitialised values in
# the standard library's containers that are not.
function(qy_test_code_options name)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og -Wno-maybe-uninitialized>)
endfunction()

function(qy_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qy_test_code_options(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Tests log into a user data folder of their own, never the developer's.
  # Death tests re-run the binary: a fork while a worker thread holds the log
  # lock would leave the child waiting for ever.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QY_TEST=1;GTEST_DEATH_TEST_STYLE=threadsafe"
    ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-data")
endfunction()

# qy_test_objects(<name> SOURCES <files...> LIBS <targets...>)
# Test helpers that several test programs share, compiled once as test code.
function(qy_test_objects name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  qy_test_code_options(${name})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()
