# Programs of the project carry a version block: the ELF section ".tikkora.version", a list of
# zero-terminated "name=value" entries named like the sub-blocks of a Windows version resource
# (platform/os/VersionInfo.h reads it; `readelf -p .tikkora.version <program>` shows it).
#
#   tikkora_add_program(<name> DESCRIPTION <text> <sources...>)
#       an executable of the project with its version block and the checks of its start
#       (platform/base/ProgramStart.cpp)
#   tikkora_add_version_block(<target> DESCRIPTION <text>)
#       the version block alone, for executables that are not programs of the project
#   tikkora_add_build_tool(<name> <sources...>)
#       an executable that runs during the build, built without the sanitizers

# Language and code page of the block: English (United States), Unicode.
set(TIKKORA_VERSION_LANGUAGE 0409)
set(TIKKORA_VERSION_CODEPAGE 04b0)
set(TIKKORA_COMPANY_NAME "The Tikkora developers")
set(TIKKORA_CONTACT "support@tikkora.example.org")
set(TIKKORA_PRODUCT_NAME "Tikkora")
set(TIKKORA_COPYRIGHT "Copyright (C) The Tikkora developers")

set(TIKKORA_VERSION_BLOCK_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp.in)

# One entry as a line of a C string literal: backslashes and quotes escaped, zero-terminated.
function(_tikkora_version_entry out name value)
  set(entry "${name}=${value}")
  string(REPLACE "\\" "\\\\" entry "${entry}")
  string(REPLACE "\"" "\\\"" entry "${entry}")
  set(${out} "${${out}}    \"${entry}\\0\"\n" PARENT_SCOPE)
endfunction()

# The file version: the project version in four parts (1.2.3 becomes 1.2.3.0).
function(_tikkora_file_version out)
  set(tweak ${PROJECT_VERSION_TWEAK})
  if("${tweak}" STREQUAL "")
    set(tweak 0)
  endif()
  set(${out} "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${tweak}" PARENT_SCOPE)
endfunction()

function(tikkora_add_version_block target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "tikkora_add_version_block(${target}): DESCRIPTION is missing")
  endif()
  _tikkora_file_version(file_version)
  set(translation "${TIKKORA_VERSION_LANGUAGE}${TIKKORA_VERSION_CODEPAGE}")
  set(strings "\\StringFileInfo\\${translation}")
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()

  set(entries "")
  _tikkora_version_entry(entries "\\VarFileInfo\\Translation" "${translation}")
  _tikkora_version_entry(entries "${strings}\\CompanyName" "${TIKKORA_COMPANY_NAME}")
  _tikkora_version_entry(entries "${strings}\\FileDescription" "${ARG_DESCRIPTION}")
  _tikkora_version_entry(entries "${strings}\\FileVersion" "${file_version}")
  _tikkora_version_entry(entries "${strings}\\InternalName" "${target}")
  _tikkora_version_entry(entries "${strings}\\LegalCopyright" "${TIKKORA_COPYRIGHT}")
  _tikkora_version_entry(entries "${strings}\\OriginalFilename" "${file_name}")
  _tikkora_version_entry(entries "${strings}\\ProductName" "${TIKKORA_PRODUCT_NAME}")
  _tikkora_version_entry(entries "${strings}\\ProductVersion" "${PROJECT_VERSION}")

  set(TIKKORA_VERSION_TARGET ${target})
  set(TIKKORA_VERSION_ENTRIES "${entries}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-version-block.cpp)
  configure_file(${TIKKORA_VERSION_BLOCK_TEMPLATE} ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

# Runs a Qt program during the build (COMMAND ${TIKKORA_QT_BUILD_STEP} program ...) with a run-time
# folder in the build tree: a build without a desktop session (as root, in CI) has none, and Qt
# would make one in /tmp and leave it there.
set(TIKKORA_QT_BUILD_STEP ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/qt-build-runtime)

# A sanitizer's report inside a library that is not instrumented (Qt's thread pool under
# ThreadSanitizer) would stop the build.
function(tikkora_add_build_tool name)
  add_executable(${name} ${ARGN})
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${name} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-fsanitize")
      set_target_properties(${name} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()

function(tikkora_add_program name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  tikkora_add_version_block(${name} DESCRIPTION "${ARG_DESCRIPTION}")
  target_link_libraries(${name} PRIVATE tikkora_program_start)
  set_property(GLOBAL APPEND PROPERTY TIKKORA_PROGRAMS ${name})
endfunction()

# The executable targets made in Folder and the folders below it.
function(tikkora_executable_targets folder out)
  set(found "")
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    tikkora_executable_targets(${below} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Tests over every program made by tikkora_add_program: each shows its version block to readelf,
# and each stops at its start when TIKKORA_CLOCK names no clock; and over every program the
# build makes (benchmarks and build tools too): each answers --help, and the README names it.
# Called once, after all folders are added.
function(tikkora_add_program_tests)
  get_property(programs GLOBAL PROPERTY TIKKORA_PROGRAMS)
  if(NOT programs)
    return()
  endif()
  set(files "")
  foreach(program IN LISTS programs)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  _tikkora_file_version(file_version)
  add_test(NAME version_blocks
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-version-blocks ${file_version} ${files})
  add_test(NAME programs_refuse_an_unknown_clock
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-clock-choice ${files})
  # Every executable the build makes, but for the tests' own.
  tikkora_executable_targets(${PROJECT_SOURCE_DIR} targets)
  set(executables "")
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      list(APPEND executables $<TARGET_FILE:${target}>)
    endif()
  endforeach()
  add_test(NAME programs_answer_help
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-usage ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/man
                   ${executables})
  set_tests_properties(programs_answer_help PROPERTIES ENVIRONMENT TIKKORA_CLOCK=simulated)
endfunction()
