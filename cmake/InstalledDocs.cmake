# The documentation of the installed layout, made at build time as the distribution wants it:
# the manual pages of the commands in bin/ (share/man/man1), and the changelog and the
# machine-readable copyright file (share/doc/tikkora). Pages and changelog are compressed with
# gzip -9n (no name, no time stamp: the same sources give the same files). Included by
# cmake/TikkoraInstall.cmake, which names the commands (TIKKORA_COMMANDS).

# The changelog's newest entry is the version the build makes.
file(STRINGS dist/debian/changelog _tikkora_changelog_top LIMIT_COUNT 1)
if(NOT _tikkora_changelog_top MATCHES "^tikkora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/debian/changelog begins with \"${_tikkora_changelog_top}\": "
                      "its newest entry is for another version than ${PROJECT_VERSION}")
endif()

set(_tikkora_docs ${CMAKE_BINARY_DIR}/docs)
function(_tikkora_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(_tikkora_doc_files "")
set(_tikkora_man_pages "")
foreach(program IN LISTS TIKKORA_COMMANDS)
  configure_file(dist/man/${program}.1.in ${_tikkora_docs}/${program}.1 @ONLY)
  _tikkora_gzip(${_tikkora_docs}/${program}.1 ${_tikkora_docs}/${program}.1.gz)
  list(APPEND _tikkora_man_pages ${_tikkora_docs}/${program}.1.gz)
endforeach()
_tikkora_gzip(${PROJECT_SOURCE_DIR}/dist/debian/changelog ${_tikkora_docs}/changelog.gz)
configure_file(dist/debian/copyright.in ${_tikkora_docs}/copyright @ONLY)
add_custom_target(tikkora_docs ALL DEPENDS ${_tikkora_man_pages} ${_tikkora_docs}/changelog.gz)

install(FILES ${_tikkora_man_pages} DESTINATION share/man/man1)
install(FILES ${_tikkora_docs}/changelog.gz ${_tikkora_docs}/copyright DESTINATION share/doc/tikkora)
