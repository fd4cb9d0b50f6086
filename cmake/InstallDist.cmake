# Install-time part of the installed layout (cmake/TikkoraInstall.cmake sets its variables): the
# files that name installed folders, made for the prefix installed into, and the data files that
# exist. file(INSTALL) puts everything below DESTDIR when one is set (as cpack does).

set(TIKKORA_INSTALLED_PROGRAM_DIR "${CMAKE_INSTALL_PREFIX}/${TIKKORA_PROGRAM_DIR}")
# A staging folder of this installation's own: several may run at once from one build.
string(RANDOM LENGTH 16 staging)
set(TIKKORA_STAGING_DIR "${TIKKORA_STAGING_DIR}/${staging}")
set(TIKKORA_INSTALLED_DOC_DIR "${CMAKE_INSTALL_PREFIX}/share/doc/tikkora")

function(tikkora_install_configured template destination)
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  configure_file("${TIKKORA_SOURCE_DIR}/dist/${template}" "${TIKKORA_STAGING_DIR}/${name}" @ONLY)
  file(INSTALL "${TIKKORA_STAGING_DIR}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" ${ARGN})
endfunction()

tikkora_install_configured(tikkora-scm.service.in lib/systemd/system)
tikkora_install_configured(tikkora-scm.init.in "${TIKKORA_DATA_DIR}/dist"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
tikkora_install_configured(tikkora-wizard.desktop.in share/applications)
tikkora_install_configured(tikkora-setup-wizard.in "${TIKKORA_PROGRAM_DIR}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
tikkora_install_configured(org.tikkora.setup-wizard.policy.in share/polkit-1/actions)
if(TIKKORA_WITH_PANEL)
  tikkora_install_configured(tikkora-panel.desktop.in share/applications)
endif()

file(REMOVE_RECURSE "${TIKKORA_STAGING_DIR}")

if(EXISTS "${TIKKORA_HOSTS_FILE}")
  file(INSTALL "${TIKKORA_HOSTS_FILE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TIKKORA_DATA_DIR}" RENAME hosts.dat)
endif()
foreach(folder IN ITEMS Language Help)
  string(TOUPPER "${folder}" upper)
  if(IS_DIRECTORY "${TIKKORA_${upper}_DIR}")
    file(INSTALL "${TIKKORA_${upper}_DIR}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TIKKORA_DATA_DIR}/${folder}")
  endif()
endforeach()
