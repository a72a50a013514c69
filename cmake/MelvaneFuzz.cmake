# Fuzz targets: libFuzzer-style entry points (LLVMFuzzerTestOneInput) run by
# AFL++. Built only with -DMELVANE_FUZZ=ON, in a build folder of their own
# (scripts/fuzz.sh uses build-fuzz/). The whole tree is then compiled with
# ASan, UBSan and g++'s trace-pc coverage, which tools/fuzz/afl_trace_pc.c
# turns into AFL++ edge coverage; AFL++'s driver and runtime supply main() and
# the fork server. Test binaries built in that tree run under both sanitizers
# on the same libraries (scripts/test.sh runs the raster kit's there).

option(MELVANE_FUZZ "Build the fuzz targets with AFL++ and sanitizers" OFF)

if(MELVANE_FUZZ)
  find_file(MELVANE_AFL_DRIVER libAFLDriver.a PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  find_file(MELVANE_AFL_RUNTIME afl-compiler-rt.o PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  # -O1 with line tables only keeps the instrumented build quick; a report
  # still names file, function and line.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -fsanitize-coverage=trace-pc)
  add_link_options(-fsanitize=address,undefined)
  add_library(melvane-afl-coverage OBJECT ${CMAKE_SOURCE_DIR}/tools/fuzz/afl_trace_pc.c)
  # The coverage hooks and AFL++'s runtime behind them, which every executable
  # on the instrumented libraries links; outside afl-fuzz the runtime counts
  # into a map of its own.
  add_library(melvane-fuzz-runtime INTERFACE)
  target_sources(melvane-fuzz-runtime INTERFACE $<TARGET_OBJECTS:melvane-afl-coverage>)
  target_link_libraries(melvane-fuzz-runtime INTERFACE ${MELVANE_AFL_RUNTIME} dl)
  add_custom_target(melvane-fuzzers)
  file(GLOB stale ${CMAKE_BINARY_DIR}/fuzz/*.corpus)
  if(stale)
    file(REMOVE ${stale})
  endif()
endif()

# melvane_fuzzer(<name> SOURCE <file> DEPS <targets>... CORPUS <dir>)
# Builds <build>/fuzz/<name> and records its seed corpus in <name>.corpus for
# scripts/fuzz.sh. Does nothing unless MELVANE_FUZZ is on.
function(melvane_fuzzer name)
  if(NOT MELVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  if(NOT ARG_SOURCE OR NOT ARG_CORPUS)
    message(FATAL_ERROR "melvane_fuzzer(${name}) needs SOURCE and CORPUS")
  endif()
  cmake_path(ABSOLUTE_PATH ARG_CORPUS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE corpus)
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${MELVANE_AFL_DRIVER} melvane-fuzz-runtime)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${corpus}\n")
  add_dependencies(melvane-fuzzers ${name})
endfunction()
