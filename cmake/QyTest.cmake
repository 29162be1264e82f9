# qy_add_test(<name> SOURCES <files...> LIBS <targets...> [COST <seconds>] [COSTS <test> <seconds>...]
#             [PREFIX <text>])
# One GoogleTest executable per test group, registered with CTest by test name;
# PREFIX goes before each name of a group that shares test code with another.
# A parallel ctest starts its tests in falling COST, and a fresh clone has no
# timings of its own: COST, for each test of the group, and COSTS, for the
# known-long ones (seconds on two busy cores), start the long tests first so
# that none is left running alone at the end.
include(GoogleTest)

# A test's own code is set-up and checks around the engine's optimised
# libraries and module: -Og compiles it a fifth faster than -O2 and the tests
# run as fast. Its shallower flow analysis warns of uninitialised values in
# the standard library's containers that are not.
# The precompiled headers serve only code compiled with the macros they were
# built with: all test code sees GoogleTest's and defines _REENTRANT with
# -pthread, as SDL's flags do for the test programs that draw.
function(qy_test_flags name)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og -Wno-maybe-uninitialized> -pthread)
  # In a unity file every test file is an included one, and GCC warns of a
  # class there that holds a type of the file's anonymous namespace.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${name} PRIVATE GTest::gtest)
  # ccache caches code that reads a precompiled header only when told to take
  # the header's macros and time stamps as they are.
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES ccache)
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER
                 env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

function(qy_test_code_options name)
  qy_test_flags(${name})
  target_precompile_headers(${name} REUSE_FROM qy_test_headers)
  # All of a program's test files compile as one unity file: the engine's
  # headers they share and the inline code those instantiate are then compiled
  # once per program, not once per file. That took three quarters off the
  # processor time of programs of many files (a unity file per eight test
  # files took a little over half). So the file-local names of a program's
  # test files must differ. The engine's own files that a program compiles in
  # keep their own translation units: their names are not the tests' to change.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  get_target_property(sources ${name} SOURCES)
  foreach(source IN LISTS sources)
    string(FIND "${source}" "${CMAKE_SOURCE_DIR}/tests/" at)
    if(IS_ABSOLUTE "${source}" AND NOT at EQUAL 0)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# GoogleTest's header and the standard headers behind it took a test file
# longer to read than most test files take to compile: every piece of test
# code reads them precompiled, once for the whole suite. Called in the tests'
# folder scope, so that the headers are built with the test code's flags.
function(qy_test_headers)
  add_library(qy_test_headers OBJECT ${CMAKE_SOURCE_DIR}/tests/support/testHeaders.cpp)
  qy_test_flags(qy_test_headers)
  target_precompile_headers(qy_test_headers PRIVATE
    <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstring> <filesystem> <fstream> <thread>)
endfunction()

# Each test of <name> gets a home and user data folder of its own in the build,
# never the developer's, and not one that a test run beside it by ctest -j
# writes into. The folder is named by a hash of the test's name: the name can
# be longer than a path the engine takes, and a number would hand a test's
# folder to another once tests are added. The other user folders (the GL
# driver's shader cache, the window manager's) follow the home. Death tests
# re-run the binary: a fork while a worker thread holds the log lock would
# leave the child waiting for ever. Set after discovery, as a list in its
# PROPERTIES is split into pairs.
function(qy_test_environment name)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  set(folder ${CMAKE_BINARY_DIR}/test-data/${name})
  file(WRITE ${file} "foreach(test IN LISTS ${name}_TESTS)
  string(SHA1 id \"\${test}\")
  string(SUBSTRING \${id} 0 12 id)
  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT
    \"QY_TEST=1;GTEST_DEATH_TEST_STYLE=threadsafe;HOME=${folder}/\${id};XDG_DATA_HOME=${folder}/\${id}/.local/share\"
    ENVIRONMENT_MODIFICATION \"XDG_CACHE_HOME=unset:;XDG_CONFIG_HOME=unset:;XDG_STATE_HOME=unset:\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(qy_add_test name)
  cmake_parse_arguments(T "" "COST;PREFIX" "SOURCES;LIBS;COSTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qy_test_code_options(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_PREFIX}" PROPERTIES COST ${T_COST})
  qy_test_environment(${name})
  if(T_COSTS)
    # Read by ctest after the discovered tests' file, which defines them.
    set(costs "")
    while(T_COSTS)
      list(POP_FRONT T_COSTS test seconds)
      string(APPEND costs "set_tests_properties(\"${test}\" PROPERTIES COST ${seconds})\n")
    endwhile()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake "${costs}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
  endif()
endfunction()

# qy_test_alone(<files...>)
# Test code that reads a C header bringing in <math.h> (SDL's, stb's image
# headers, ImGui's internal header) compiles on its own, outside the unity
# files: the std::lerp that <math.h> puts in the global namespace clashes with
# the engine's lerp wherever the engine's vectors are read too.
function(qy_test_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qy_test_objects(<name> SOURCES <files...> LIBS <targets...>)
# Test helpers that several test programs share, compiled once as test code.
function(qy_test_objects name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  qy_test_code_options(${name})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()
