# Data the programs of the build tree find beside themselves, as installed ones find it in the data
# folder:
#
#   tikkora_keep_beside(<program> <name> <source folder> [DEPENDS <target>])
#                                     keeps a copy of the folder as <name>/ beside the program
#   tikkora_add_languages(<program>)  the language files, data/Language/<language id>.ini
set(TIKKORA_LANGUAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/data/Language)

# One copy per folder, however many programs there share it.
function(tikkora_keep_beside program name source)
  cmake_parse_arguments(ARG "" "DEPENDS" "" ${ARGN})
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${folder}/${name})
  string(MAKE_C_IDENTIFIER "copy_${relative}" copy)
  if(NOT TARGET ${copy})
    # Runs at every build (a custom target is never up to date): a changed file is copied anew.
    add_custom_target(${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${folder}/${name}
      VERBATIM)
    if(ARG_DEPENDS)
      add_dependencies(${copy} ${ARG_DEPENDS})
    endif()
  endif()
  add_dependencies(${program} ${copy})
endfunction()

function(tikkora_add_languages program)
  tikkora_keep_beside(${program} Language ${TIKKORA_LANGUAGE_SOURCE_DIR})
endfunction()
