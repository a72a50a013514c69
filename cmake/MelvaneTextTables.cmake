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
endfunction()
