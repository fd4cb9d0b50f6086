# The language files of the GUI programs, data/Language/<language id>.ini:
#
#   tikkora_add_languages(<program>)  keeps a copy in a Language/ folder beside the program,
#                                     where a program of the build tree looks for them
set(TIKKORA_LANGUAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/data/Language)

# One copy per folder, however many programs there share it.
function(tikkora_add_languages program)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${folder}/Language)
  string(MAKE_C_IDENTIFIER "language_copy_${name}" copy)
  if(NOT TARGET ${copy})
    file(GLOB files CONFIGURE_DEPENDS ${TIKKORA_LANGUAGE_SOURCE_DIR}/*.ini)
    add_custom_target(${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${TIKKORA_LANGUAGE_SOURCE_DIR} ${folder}/Language
      DEPENDS ${files}
      VERBATIM)
  endif()
  add_dependencies(${program} ${copy})
endfunction()
