# melvane_text_tables(<target> FUNCTION <qualified name> HEADER <include> DATA <folder>)
# Generates the static text tables of <folder>/en.json and the language files
# beside it (named by language tag; a language without a file has no table)
# and adds them to <target>. The generator fails the build on a broken file.
function(melvane_text_tables target)
  cmake_parse_arguments(ARG "" "FUNCTION;HEADER;DATA" "" ${ARGN})
  set(args --function ${ARG_FUNCTION} --header ${ARG_HEADER} --english ${ARG_DATA}/en.json)
  set(inputs ${ARG_DATA}/en.json)
  set(language 1)
  foreach(tag zh-CN zh-Hant ja ko de fr es pt ru)
    if(EXISTS ${ARG_DATA}/${tag}.json)
      list(APPEND args --language ${language} ${ARG_DATA}/${tag}.json)
      list(APPEND inputs ${ARG_DATA}/${tag}.json)
    endif()
    math(EXPR language "${language} + 1")
  endforeach()
  # A language file added or removed reconfigures.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_DATA})
  string(MAKE_C_IDENTIFIER ${ARG_FUNCTION} id)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/text-tables/${id}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/text-tables
    COMMAND text-tables-generate ${args} --out ${output}
    DEPENDS text-tables-generate ${inputs}
    COMMENT "Text tables of ${ARG_DATA}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # The glyph ranges of a build that links <target> read these files too.
  set_property(TARGET ${target} APPEND PROPERTY MELVANE_TEXT_DATA ${ARG_DATA})
endfunction()

# melvane_glyph_ranges(<target> FUNCTION <qualified name> HEADER <include>)
# Generates `std::span<const char32_t> <function>()` (declared in <include>)
# into <target>: the code point ranges of every character that a build of
# <target> ships, from U+0080 up: the texts of the text tables of <target>
# and of every target of this tree it links, and the string literals of
# those targets' sources and headers. Runs when the directory is read to its
# end, once <target>'s libraries are named.
function(melvane_glyph_ranges target)
  cmake_parse_arguments(ARG "" "FUNCTION;HEADER" "" ${ARGN})
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL melvane_glyph_ranges_now [[${target}]] [[${ARG_FUNCTION}]] [[${ARG_HEADER}]])")
endfunction()

function(melvane_glyph_ranges_now target function header)
  set(inputs)
  set(seen)
  set(queue ${target})
  set(remaining 1)
  while(remaining GREATER 0)
    list(POP_FRONT queue next)
    list(LENGTH queue remaining)
    if(next IN_LIST seen OR NOT TARGET ${next})
      continue()
    endif()
    list(APPEND seen ${next})
    get_target_property(imported ${next} IMPORTED)
    get_target_property(folder ${next} SOURCE_DIR)
    if(imported OR NOT folder MATCHES "^${CMAKE_SOURCE_DIR}/")
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/src/*.cpp ${folder}/src/*.hpp ${folder}/include/*.hpp)
    list(APPEND inputs ${sources})
    get_target_property(data ${next} MELVANE_TEXT_DATA)
    if(data)
      foreach(data_folder ${data})
        file(GLOB tables CONFIGURE_DEPENDS ${data_folder}/*.json)
        list(APPEND inputs ${tables})
      endforeach()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${next} ${property})
      if(links)
        list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
        list(APPEND queue ${links})
      endif()
    endforeach()
    list(LENGTH queue remaining)
  endwhile()
  list(REMOVE_DUPLICATES inputs)
  list(SORT inputs)
  string(MAKE_C_IDENTIFIER ${function} id)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/glyph-ranges)
  list(JOIN inputs "\n" listed)
  file(CONFIGURE OUTPUT ${folder}/${id}.inputs CONTENT "${listed}\n")
  set(output ${folder}/${id}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND glyph-ranges-generate --function ${function} --header ${header} --inputs ${folder}/${id}.inputs
            --out ${output}
    DEPENDS glyph-ranges-generate ${folder}/${id}.inputs ${inputs}
    COMMENT "Glyph ranges of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
