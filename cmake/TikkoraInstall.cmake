# The installed layout (cmake --install, and cpack -G DEB with the same layout under /usr):
#
#   <prefix>/lib/tikkora/        the programs, the dial-up library rasapi32.so beside them, and
#                                the wizard's launcher for the desktop's menu (through pkexec)
#   <prefix>/bin/                links to the programs people start (panel, wizard, tools)
#   <prefix>/share/man/man1/     their manual pages
#   <prefix>/share/tikkora/      hosts.dat, Language/, Help/, and dist/ (the init script)
#   <prefix>/share/applications/ the desktop entries of the panel and the wizard
#   <prefix>/share/icons/hicolor/32x32/apps/  the panel's icon, tikkora.png, which both name
#   <prefix>/share/polkit-1/actions/  the wizard's action for pkexec
#   <prefix>/lib/systemd/system/ the service manager's unit
#   <prefix>/share/doc/tikkora/  README.md, the changelog and the copyright file
#
# Programs and data are picked up when their targets and files exist, so that the ones still to
# come need nothing but to exist: the program targets below, and the data named by
# TIKKORA_HOSTS_FILE, TIKKORA_LANGUAGE_DIR and TIKKORA_HELP_DIR (help/CMakeLists.txt's build
# folder of the help files), looked for at install time. Included once, after all folders are added.

set(TIKKORA_HOSTS_FILE "${PROJECT_SOURCE_DIR}/data/hosts.dat" CACHE FILEPATH "The hosts.dat installed with the programs")
set(TIKKORA_LANGUAGE_DIR "${PROJECT_SOURCE_DIR}/data/Language" CACHE PATH "The language files installed (Language/*.ini)")

# Programs, and which of them get a link in bin/.
set(_tikkora_programs TikkoraSync tikkora-scm)
set(_tikkora_linked_programs TikkoraCfg TikkoraWiz tikkora-sc tikkora-reg tikkora-winmsg tikkora-lng)
set(_tikkora_links "")
foreach(program IN LISTS _tikkora_programs _tikkora_linked_programs)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${TIKKORA_PROGRAM_DIR})
  if(program IN_LIST _tikkora_linked_programs)
    set(link ${CMAKE_BINARY_DIR}/install-links/${program})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
    file(CREATE_LINK ../${TIKKORA_PROGRAM_DIR}/${program} ${link} SYMBOLIC)
    list(APPEND _tikkora_links ${link})
  endif()
endforeach()
install(FILES ${_tikkora_links} DESTINATION bin)
install(TARGETS rasapi32 LIBRARY DESTINATION ${TIKKORA_PROGRAM_DIR})
install(FILES README.md DESTINATION share/doc/tikkora)
if(TARGET TikkoraCfg)
  install(FILES ${PANEL_DRAWN_DIR}/PANEL_TRAY.png DESTINATION share/icons/hicolor/32x32/apps RENAME tikkora.png)
endif()
set(TIKKORA_COMMANDS "")
foreach(program IN LISTS _tikkora_linked_programs)
  if(TARGET ${program})
    list(APPEND TIKKORA_COMMANDS ${program})
  endif()
endforeach()
include(cmake/InstalledDocs.cmake)

# What names the installed folders (the unit, the desktop entries, ...) is made at install time,
# for the prefix installed into.
set(_tikkora_with_panel OFF)
if(TARGET TikkoraCfg)
  set(_tikkora_with_panel ON)
endif()
install(CODE "
  set(TIKKORA_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(TIKKORA_STAGING_DIR \"${CMAKE_BINARY_DIR}/install-dist\")
  set(TIKKORA_PROGRAM_DIR \"${TIKKORA_PROGRAM_DIR}\")
  set(TIKKORA_DATA_DIR \"${TIKKORA_DATA_DIR}\")
  set(TIKKORA_HOSTS_FILE \"${TIKKORA_HOSTS_FILE}\")
  set(TIKKORA_LANGUAGE_DIR \"${TIKKORA_LANGUAGE_DIR}\")
  set(TIKKORA_HELP_DIR \"${TIKKORA_HELP_DIR}\")
  set(TIKKORA_WITH_PANEL ${_tikkora_with_panel})
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDist.cmake\")
")

# The Debian package.
set(CPACK_PACKAGE_NAME tikkora)
set(CPACK_PACKAGE_VENDOR "${TIKKORA_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the computer's clock right: time service, panel and setup wizard")
# Lines of at most 80 characters, as the distribution's tools want them.
set(CPACK_PACKAGE_DESCRIPTION "Tikkora asks time servers for the time (SNTP, Time, Daytime, NIST),
sets the clock within configured limits, keeps daily logs and can serve SNTP,
Time and Daytime itself. It brings its own small service control manager, a
configuration panel with a tray icon and a setup wizard (TikkoraWiz), which is
what to run after installing.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIKKORA_COMPANY_NAME} <${TIKKORA_CONTACT}>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them; passwd for the postinst's user;
# pkexec, through which the wizard's desktop entry runs it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, pkexec")
# Qt's translations give the message boxes' buttons in the desktop's language; ppp dials for the
# dial-up connection.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ppp")
# The time service sets the clock, as the distribution's time daemons do: like each of them it is a
# time-daemon and takes the place of the others, so that a second daemon never fights it (systemd
# recommends one) and installing it removes the one there was.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "time-daemon")
set(CPACK_DEBIAN_PACKAGE_CONFLICTS "time-daemon")
set(CPACK_DEBIAN_PACKAGE_REPLACES "time-daemon")
set(TIKKORA_INSTALLED_PROGRAM_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${TIKKORA_PROGRAM_DIR})
set(_tikkora_scripts "")
foreach(script postinst prerm postrm)
  configure_file(dist/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND _tikkora_scripts ${CMAKE_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_tikkora_scripts})
set(CPACK_GENERATOR DEB)
include(CPack)
