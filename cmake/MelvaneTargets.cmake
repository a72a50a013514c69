# Helpers that give every folder of the layout the same shape:
# include/<name>/ public headers, src/ sources, tests/ GoogleTest sources.

# Every test target reuses one precompiled header of GoogleTest and the
# standard headers the tests share. Its owner is an executable of its own so
# that it is compiled with exactly the test targets' flags (-fPIE, GoogleTest's
# definitions) and none of their path definitions, which would make a clone in
# another folder miss the compiler cache.
set(melvane_test_pch_main ${CMAKE_BINARY_DIR}/test-pch/test_pch_main.cpp)
file(CONFIGURE OUTPUT ${melvane_test_pch_main} CONTENT "int main() { return 0; }\n")
add_executable(melvane-test-pch EXCLUDE_FROM_ALL ${melvane_test_pch_main})
target_link_libraries(melvane-test-pch PRIVATE GTest::gtest)
if(MELVANE_FUZZ)
  target_link_libraries(melvane-test-pch PRIVATE melvane-fuzz-runtime)
endif()
# Some test targets get -pthread from their libraries' flags (PortAudio's); a
# header precompiled without it is refused there, so every test target has it.
# Test sources are compiled at -O1 with line tables only: they are nearly half
# of a cold build, and these flags halve their compile time while the
# libraries they test keep -O2 -g. A failure's backtrace still names the line.
# At -O1 GCC's maybe-uninitialized check cannot follow a std::optional it
# reads; the libraries keep it at -O2.
set(melvane_test_compile_options -pthread -O1 -g1 -Wno-maybe-uninitialized)
target_compile_options(melvane-test-pch PRIVATE ${melvane_test_compile_options})
target_precompile_headers(melvane-test-pch PRIVATE
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstring> <deque>
  <expected> <filesystem> <fstream> <functional> <map> <memory> <mutex> <numeric> <optional> <set> <span>
  <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <utility> <variant> <vector>)

# melvane_library(<target> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# Builds a static library from src/*.cpp (an interface library when there are
# none), checks that every public header compiles on its own, and builds
# tests/**/*.cpp (fuzz entry points in tests/fuzz/ and programs in tests/tools/ aside) into
# <target>-tests labelled <target> (fixture plug-ins in tests/plugins/ aside).
function(melvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  # One generated source per public header: each header must stand alone.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp)
  set(checks)
  foreach(header ${headers})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/include ${header})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header-checks/${id}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include <${rel}>\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(${target}-header-check OBJECT ${checks})
    target_link_libraries(${target}-header-check PRIVATE ${target})
    # Only whether each header compiles matters: no optimisation, no debug info.
    target_compile_options(${target}-header-check PRIVATE -O0 -g0)
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER tests EXCLUDE REGEX "/tests/(fuzz|tools)/")
  # Fixture plug-ins in tests/plugins/ are modules of their own, and the
  # real-window programs in tests/<name>_window/ and tests/window_<name>/
  # executables of their own.
  list(FILTER tests EXCLUDE REGEX "/tests/plugins/")
  list(FILTER tests EXCLUDE REGEX "/tests/[a-z_]+_window/")
  list(FILTER tests EXCLUDE REGEX "/tests/window_[a-z_]+/")
  if(tests)
    add_executable(${target}-tests ${tests})
    target_include_directories(${target}-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target}-tests PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} test-files
                                                  GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${target}-tests PRIVATE ${melvane_test_compile_options})
    target_precompile_headers(${target}-tests REUSE_FROM melvane-test-pch)
    if(MELVANE_FUZZ)
      target_link_libraries(${target}-tests PRIVATE melvane-fuzz-runtime)
    endif()
    gtest_discover_tests(${target}-tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${target}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# melvane_companion_link(<folder>)
# Makes <folder>/plugins/Sorvint.vst3 a symbolic link to the one built
# companion bundle, where the program looks for it beside itself.
function(melvane_companion_link folder)
  file(MAKE_DIRECTORY ${folder}/plugins)
  file(CREATE_LINK ${CMAKE_BINARY_DIR}/Sorvint.vst3 ${folder}/plugins/Sorvint.vst3 SYMBOLIC)
endfunction()

# melvane_build_paths(<target> <name> <path> [<name> <path>]...)
# Gives <target> the folders and files of the checkout and the build tree it
# needs (values may be generator expressions such as $<TARGET_FILE:...>) as
# `extern const char build_paths::<name>[]`, declared in "build_paths.hpp".
# They live in one generated source of the build tree instead of compile
# definitions, so that every other source's compile line is the same in any
# clone and a second clone hits the compiler cache. One call per target.
function(melvane_build_paths target)
  set(paths_target ${target}-build-paths)
  if(TARGET ${paths_target})
    message(FATAL_ERROR "melvane_build_paths(${target}) is called twice: give every path in one call")
  endif()
  list(LENGTH ARGN count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "melvane_build_paths(${target}) needs <name> <path> pairs")
  endif()
  set(declarations "")
  set(definitions "")
  while(ARGN)
    list(POP_FRONT ARGN name path)
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(APPEND declarations "extern const char ${name}[];\n")
    string(APPEND definitions "const char ${name}[] = \"${path}\";\n")
  endwhile()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/build-paths/${target})
  file(CONFIGURE OUTPUT ${folder}/build_paths.hpp CONTENT
    "// Generated by CMake: the build's paths for ${target}, defined in build_paths.cpp.\n#pragma once\n\nnamespace build_paths {\n\n${declarations}\n}  // namespace build_paths\n")
  file(GENERATE OUTPUT ${folder}/build_paths.cpp CONTENT
    "// Generated by CMake: the build's paths for ${target}.\n#include \"build_paths.hpp\"\n\nnamespace build_paths {\n\n${definitions}\n}  // namespace build_paths\n")
  add_library(${paths_target} OBJECT ${folder}/build_paths.cpp)
  target_include_directories(${paths_target} PUBLIC ${folder})
  target_link_libraries(${target} PRIVATE ${paths_target})
endfunction()

# melvane_thread_tests(<tests target> <test sources>...)
# Under ThreadSanitizer (-DMELVANE_SANITIZER=thread) builds <name>-thread-tests,
# labelled <name>-thread, from only the given sources of <tests target>
# (<name>-tests): the suites whose state other threads share. It has the
# test target's include folders, definitions, options, libraries, build
# paths and prerequisites. In other builds those suites run in <tests target>
# only. To run one more source under ThreadSanitizer, add it to the list.
function(melvane_thread_tests tests)
  if(NOT MELVANE_SANITIZER STREQUAL "thread")
    return()
  endif()
  string(REGEX REPLACE "-tests$" "" name ${tests})
  add_executable(${name}-thread-tests ${ARGN})
  gtest_discover_tests(${name}-thread-tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${name}-thread
    DISCOVERY_TIMEOUT 60)
  # The test target's settings are complete only once its folder is read.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL melvane_copy_test_settings [[${tests}]] [[${name}-thread-tests]])")
endfunction()

function(melvane_copy_test_settings from to)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES LINK_OPTIONS
                   PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(value ${from} ${property})
    if(value)
      set_property(TARGET ${to} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(prerequisites ${from} MANUALLY_ADDED_DEPENDENCIES)
  if(prerequisites)
    add_dependencies(${to} ${prerequisites})
  endif()
endfunction()
