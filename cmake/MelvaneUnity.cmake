# Batched compilation: the C++ sources of a target are compiled together, at
# most MELVANE_UNITY_BATCH at a time, from a generated source in the build
# tree that includes them. Each batch parses the shared
# headers once, which more than halves a cold build. The generated sources
# include their members by paths relative to themselves, so their text, like
# every compile line, is the same in any clone (CMake's own unity build writes
# absolute paths, which a second clone would miss in the compiler cache).
#
# Left out of every batch: generated sources, sources with compile options,
# definitions or include folders of their own (the SIMD units), the header
# checks (each header must compile on its own) and the sources listed in
# unity-apart.txt, whose file-local names collide with another source of the
# target.

set(MELVANE_UNITY ON CACHE BOOL "Compile the sources of each target in batches")
set(MELVANE_UNITY_BATCH 8 CACHE STRING "Most sources in one batch")

# Sources compiled on their own, one path from the checkout's root a line in
# unity-apart.txt: a file-local name of theirs (anonymous namespace or static)
# is defined again by another source of their batch. scripts/unity-apart.py
# finds them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-apart.txt melvane_unity_apart REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity-apart.txt)

function(melvane_unity_batch_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
     OR target MATCHES "-header-check$" OR target STREQUAL "melvane-test-pch")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(kept)
  set(members)
  foreach(source ${sources})
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.cpp$")
      list(APPEND kept ${source})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${path})
    set(own)
    foreach(property GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ${property})
      endif()
    endforeach()
    if(own OR from_root MATCHES "^\\.\\./" OR from_root IN_LIST melvane_unity_apart)
      list(APPEND kept ${source})
    else()
      list(APPEND members ${path})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()

  # In path order, so that a source added to the target moves only the
  # batches after it.
  list(SORT members)
  set(batch_dir ${binary_dir}/unity/${target})
  set(batched)
  set(content "")
  set(in_batch 0)
  foreach(member ${members})
    file(RELATIVE_PATH rel ${batch_dir} ${member})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL MELVANE_UNITY_BATCH)
      melvane_unity_write_batch()
    endif()
  endforeach()
  if(in_batch GREATER 0)
    melvane_unity_write_batch()
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batched})
endfunction()

# Writes the batch collected in `content` for melvane_unity_batch_target and
# starts the next one.
macro(melvane_unity_write_batch)
  list(LENGTH batched index)
  file(CONFIGURE OUTPUT ${batch_dir}/batch_${index}.cpp CONTENT "${content}")
  list(APPEND batched ${batch_dir}/batch_${index}.cpp)
  set(content "")
  set(in_batch 0)
endmacro()

# melvane_unity_batches(): batches the sources of every target of the build.
# Called once, at the end of the top CMakeLists.txt, when every target has
# its final sources.
function(melvane_unity_batches)
  if(NOT MELVANE_UNITY)
    return()
  endif()
  set(directories ${CMAKE_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      melvane_unity_batch_target(${target})
    endforeach()
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
  endwhile()
endfunction()
