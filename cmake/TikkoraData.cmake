# Data the programs of the build tree find beside themselves, as installed ones find it in the data
# folder:
#
#   tikkora_keep_beside(<program> <name> <source folder> [DEPENDS <target>])
#                                     keeps a copy of the folder as <name>/ beside the program
#   tikkora_add_languages(<program>)  the language files, data/Language/<language id>.ini
#   tikkora_add_hosts_file(<program>) the list of known time servers, data/hosts.dat
#   tikkora_add_data(<program>)       all the data folder holds: the language files, the help
#                                     (help/CMakeLists.txt) and hosts.dat
set(TIKKORA_LANGUAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/data/Language)
set(TIKKORA_HOSTS_SOURCE_FILE ${PROJECT_SOURCE_DIR}/data/hosts.dat)

function(_tikkora_program_folder program out)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# One copy per folder, however many programs there share it.
function(tikkora_keep_beside program name source)
  cmake_parse_arguments(ARG "" "DEPENDS" "" ${ARGN})
  _tikkora_program_folder(${program} folder)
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

# Copied when the source is newer: the panel saves its changes of the list into this file, and a
# build keeps them until the shipped list changes.
function(tikkora_add_hosts_file program)
  _tikkora_program_folder(${program} folder)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${folder}/hosts.dat)
  string(MAKE_C_IDENTIFIER "copy_${relative}" copy)
  if(NOT TARGET ${copy})
    add_custom_command(OUTPUT ${folder}/hosts.dat
      COMMAND ${CMAKE_COMMAND} -E copy ${TIKKORA_HOSTS_SOURCE_FILE} ${folder}/hosts.dat
      DEPENDS ${TIKKORA_HOSTS_SOURCE_FILE}
      VERBATIM)
    add_custom_target(${copy} DEPENDS ${folder}/hosts.dat)
  endif()
  add_dependencies(${program} ${copy})
endfunction()

function(tikkora_add_data program)
  tikkora_add_languages(${program})
  tikkora_add_help(${program})
  tikkora_add_hosts_file(${program})
endfunction()
