# Install rules and the Debian package.
#
# The three programs, their pictures and cursor files go into one directory,
# where each finds the others through the directory of its executable. The
# menu and autostart entries name the programs by their full installed path,
# worked out when installing so that `cmake --install --prefix` and the
# package both get the path they really install to.
#
# The settings file /etc/velmorax.conf is not installed by these rules: it
# holds live state that the programs and the touch driver rewrite, so it is
# made once, when missing, by the package's configure step or, for a source
# install, by the opt-in component "settings-file":
#   sudo cmake --install build --component settings-file
# (group chosen with VELMORAX_GROUP=name in the environment, default velmorax).

set(VLX_INSTALL_APPDIR "lib/velmorax" CACHE STRING
  "Directory under the prefix for the programs, pictures and cursor files")
set(VLX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS vlx_setting vlx_app vlx_rightbutton vlx_touchd
  RUNTIME DESTINATION ${VLX_INSTALL_APPDIR} COMPONENT runtime)
install(FILES ${VLX_PIXMAP_FILES}
  DESTINATION ${VLX_INSTALL_APPDIR} COMPONENT runtime)
# The settings file maker and the package's configure step hold the
# programs' own defaults: printed by a small program of the library when
# building, never written out by hand.
set(VLX_ENTRY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VLX_SETTINGS_FILE_MAKER_OUT ${VLX_ENTRY_DIR}/velmorax-settings-file)
set(VLX_DEFAULT_SETTINGS_TEXT ${VLX_ENTRY_DIR}/default-settings)
add_executable(vlx_default_settings ${VLX_PACKAGING_DIR}/default_settings.cpp)
target_link_libraries(vlx_default_settings PRIVATE vlx_configure)
set_target_properties(vlx_default_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLX_ENTRY_DIR})
add_custom_command(
  OUTPUT ${VLX_SETTINGS_FILE_MAKER_OUT} ${VLX_ENTRY_DIR}/debian/postinst ${VLX_DEFAULT_SETTINGS_TEXT}
  COMMAND ${CMAKE_COMMAND} -DDEFAULTS=$<TARGET_FILE:vlx_default_settings>
          -DMAKER_IN=${VLX_PACKAGING_DIR}/velmorax-settings-file.in -DMAKER=${VLX_SETTINGS_FILE_MAKER_OUT}
          -DPOSTINST_IN=${VLX_PACKAGING_DIR}/debian/postinst.in -DPOSTINST=${VLX_ENTRY_DIR}/debian/postinst
          -DTEXT=${VLX_DEFAULT_SETTINGS_TEXT} -P ${VLX_PACKAGING_DIR}/generate.cmake
  DEPENDS vlx_default_settings ${VLX_PACKAGING_DIR}/velmorax-settings-file.in
          ${VLX_PACKAGING_DIR}/debian/postinst.in ${VLX_PACKAGING_DIR}/generate.cmake
  VERBATIM)
add_custom_target(vlx_settings_file_maker ALL
  DEPENDS ${VLX_SETTINGS_FILE_MAKER_OUT} ${VLX_ENTRY_DIR}/debian/postinst)
install(PROGRAMS ${VLX_SETTINGS_FILE_MAKER_OUT}
  DESTINATION ${VLX_INSTALL_APPDIR} COMPONENT runtime)

# Entries are made at install time from the prefix in force then.
install(CODE "
  set(VLX_APPDIR \"\${CMAKE_INSTALL_PREFIX}/${VLX_INSTALL_APPDIR}\")
  configure_file(\"${VLX_PACKAGING_DIR}/velmorax-setting.desktop.in\"
                 \"${VLX_ENTRY_DIR}/velmorax-setting.desktop\" @ONLY)
  configure_file(\"${VLX_PACKAGING_DIR}/velmorax-app.desktop.in\"
                 \"${VLX_ENTRY_DIR}/velmorax-app.desktop\" @ONLY)
  configure_file(\"${VLX_PACKAGING_DIR}/velmorax-touchd.desktop.in\"
                 \"${VLX_ENTRY_DIR}/velmorax-touchd.desktop\" @ONLY)
  # A system prefix keeps autostart entries in /etc/xdg, where sessions look.
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(VLX_AUTOSTART_DIR \"/etc/xdg/autostart\")
  else()
    set(VLX_AUTOSTART_DIR \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"${VLX_ENTRY_DIR}/velmorax-setting.desktop\")
  file(INSTALL DESTINATION \"\${VLX_AUTOSTART_DIR}\" TYPE FILE
       FILES \"${VLX_ENTRY_DIR}/velmorax-app.desktop\" \"${VLX_ENTRY_DIR}/velmorax-touchd.desktop\")
" COMPONENT runtime)

# Opt-in for source installs: never part of a plain `cmake --install`.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/etc\")
  execute_process(COMMAND sh \"${VLX_SETTINGS_FILE_MAKER_OUT}\"
                          --file \"\$ENV{DESTDIR}/etc/velmorax.conf\"
                  RESULT_VARIABLE vlx_rc)
  if(NOT vlx_rc EQUAL 0)
    message(FATAL_ERROR \"settings file not made (status \${vlx_rc})\")
  endif()
" COMPONENT settings-file EXCLUDE_FROM_ALL)

# ---- Debian package --------------------------------------------------------
set(VLX_DEB_PREFIX /usr)
# The configure step carries the settings file maker inside it, so that it
# works whatever is or is not unpacked yet; both are made when building
# (above).
configure_file(${VLX_PACKAGING_DIR}/debian/postrm.in ${VLX_ENTRY_DIR}/debian/postrm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorax-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmorax desktop maintainers <desktop@velmorax.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings window and tray applets for the Velmorax serial touch screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Settings window with four-point calibration, a touch applet that rings a\ntouch tone and replays clean double clicks, and a one-shot right-button\napplet for the Velmorax serial touch screen under X11.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX ${VLX_DEB_PREFIX})
# The autostart entry lives in /etc/xdg, outside the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${VLX_DEB_PREFIX})
# Libraries found by dpkg-shlibdeps (GTK 3, libXtst, libXmu, ...); xsetroot
# is started, not linked, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "x11-xserver-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${VLX_ENTRY_DIR}/debian/postinst ${VLX_ENTRY_DIR}/debian/postrm ${VLX_ENTRY_DIR}/debian/conffiles)
configure_file(${VLX_PACKAGING_DIR}/debian/conffiles ${VLX_ENTRY_DIR}/debian/conffiles COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENTS_ALL runtime)
include(CPack)
