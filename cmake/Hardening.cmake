# The distribution's hardening, as dpkg-buildflags gives it with every hardening feature on
# (hardening=+all: stack protector, fortified functions, format checks, read-only relocations,
# immediate binding, position-independent executables), for the builds without a sanitizer,
# which are the ones that are installed and packed. The sanitizers bring checks of their own and
# do not go with fortified functions.

if(TIKKORA_SANITIZE OR TIKKORA_TSAN)
  set(_tikkora_hardening_default OFF)
else()
  set(_tikkora_hardening_default ON)
endif()
option(TIKKORA_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ${_tikkora_hardening_default})
if(NOT TIKKORA_HARDENING)
  return()
endif()

find_program(TIKKORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TIKKORA_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the hardening flags: install it, "
                      "or configure with -DTIKKORA_HARDENING=OFF")
endif()

# Flags named as dpkg-buildflags names them, in the source folder (its file prefix map names it).
function(_tikkora_buildflags out name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${TIKKORA_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

_tikkora_buildflags(_tikkora_cflags CFLAGS)
_tikkora_buildflags(_tikkora_cxxflags CXXFLAGS)
_tikkora_buildflags(_tikkora_cppflags CPPFLAGS)
_tikkora_buildflags(_tikkora_ldflags LDFLAGS)
add_compile_options("$<$<COMPILE_LANGUAGE:C>:${_tikkora_cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${_tikkora_cxxflags}>"
                    ${_tikkora_cppflags})
add_link_options(${_tikkora_ldflags})
