# Install rules, for source installs and for the Debian package alike (the
# package is built from debian/ with dh's cmake build system, which runs
# these rules).
#
# The programs go into one directory, where each finds the others and its
# pictures and cursor files through the directory of its executable. The
# pictures and cursor files themselves, being the same on every
# architecture, live in <prefix>/share/velmorax/; the programs' directory
# holds relative symbolic links to them under their own names. The commands
# a user types are symbolic links on PATH; the programs resolve their own
# directory through /proc/self/exe, so a link finds the real one. The menu
# and autostart entries and the user unit name the programs by their full
# installed path, worked out when installing, so that `cmake --install
# --prefix` and the package both get the path they really install to.
#
# The settings file /etc/velmorax.conf is not installed by these rules: it
# holds live state that the programs and the touch driver rewrite, so it is
# made once, when missing, by the package's configure step or, for a source
# install, by the opt-in component "settings-file":
#   sudo cmake --install build --component settings-file
# (group chosen with VELMORAX_GROUP=name in the environment, default velmorax).

include(GNUInstallDirs)
set(VLX_INSTALL_APPDIR "lib/velmorax" CACHE STRING
  "Directory under the prefix for the programs (and links to their pictures and cursor files)")
set(VLX_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/velmorax" CACHE STRING
  "Directory under the prefix for the pictures and cursor files")
set(VLX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VLX_ENTRY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VLX_LINK_DIR ${VLX_ENTRY_DIR}/links)

install(TARGETS vlx_setting vlx_app vlx_rightbutton vlx_touchd vlx_udev_matrix
  RUNTIME DESTINATION ${VLX_INSTALL_APPDIR} COMPONENT runtime)
install(FILES ${VLX_PIXMAP_FILES}
  DESTINATION ${VLX_INSTALL_DATADIR} COMPONENT runtime)

# vlx_link(LINK_DIR INSTALL_DIR TARGET_PATH): a symbolic link in INSTALL_DIR,
# relative to it, to TARGET_PATH (both under the prefix). Made in the build
# tree, where it may dangle, and installed as a link.
function(vlx_link link_dir install_dir target)
  get_filename_component(name ${target} NAME)
  file(RELATIVE_PATH rel /prefix/${install_dir} /prefix/${target})
  file(MAKE_DIRECTORY ${VLX_LINK_DIR}/${link_dir})
  file(CREATE_LINK ${rel} ${VLX_LINK_DIR}/${link_dir}/${name} SYMBOLIC)
  install(FILES ${VLX_LINK_DIR}/${link_dir}/${name} DESTINATION ${install_dir} COMPONENT runtime)
endfunction()
foreach(f IN LISTS VLX_PIXMAP_FILES)
  get_filename_component(name ${f} NAME)
  vlx_link(app ${VLX_INSTALL_APPDIR} ${VLX_INSTALL_DATADIR}/${name})
endforeach()
vlx_link(bin ${CMAKE_INSTALL_BINDIR} ${VLX_INSTALL_APPDIR}/vlx_setting)
vlx_link(bin ${CMAKE_INSTALL_BINDIR} ${VLX_INSTALL_APPDIR}/vlx_touchd)
vlx_link(sbin ${CMAKE_INSTALL_SBINDIR} ${VLX_INSTALL_APPDIR}/velmorax-settings-file)

set(VLX_MAN_DIR ${PROJECT_SOURCE_DIR}/man)
install(FILES ${VLX_MAN_DIR}/vlx_setting.1 ${VLX_MAN_DIR}/vlx_app.1 ${VLX_MAN_DIR}/vlx_rightbutton.1
              ${VLX_MAN_DIR}/vlx_touchd.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${VLX_MAN_DIR}/velmorax-settings-file.8
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT runtime)
# bash finds a command's completion by the command's name
install(FILES ${VLX_PACKAGING_DIR}/completion/vlx_setting
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT runtime)

# The settings file maker holds the programs' own defaults: printed by a
# small program of the library when building, never written out by hand.
set(VLX_SETTINGS_FILE_MAKER_OUT ${VLX_ENTRY_DIR}/velmorax-settings-file)
set(VLX_DEFAULT_SETTINGS_TEXT ${VLX_ENTRY_DIR}/default-settings)
add_executable(vlx_default_settings ${VLX_PACKAGING_DIR}/default_settings.cpp)
target_link_libraries(vlx_default_settings PRIVATE vlx_configure)
set_target_properties(vlx_default_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLX_ENTRY_DIR})
add_custom_command(
  OUTPUT ${VLX_SETTINGS_FILE_MAKER_OUT} ${VLX_DEFAULT_SETTINGS_TEXT}
  COMMAND ${CMAKE_COMMAND} -DDEFAULTS=$<TARGET_FILE:vlx_default_settings>
          -DMAKER_IN=${VLX_PACKAGING_DIR}/velmorax-settings-file.in -DMAKER=${VLX_SETTINGS_FILE_MAKER_OUT}
          -DTEXT=${VLX_DEFAULT_SETTINGS_TEXT} -P ${VLX_PACKAGING_DIR}/generate.cmake
  DEPENDS vlx_default_settings ${VLX_PACKAGING_DIR}/velmorax-settings-file.in ${VLX_PACKAGING_DIR}/generate.cmake
  VERBATIM)
add_custom_target(vlx_settings_file_maker ALL DEPENDS ${VLX_SETTINGS_FILE_MAKER_OUT})
install(PROGRAMS ${VLX_SETTINGS_FILE_MAKER_OUT}
  DESTINATION ${VLX_INSTALL_APPDIR} COMPONENT runtime)

# Entries and the user unit are made at install time from the prefix in
# force then.
install(CODE "
  set(VLX_APPDIR \"\${CMAKE_INSTALL_PREFIX}/${VLX_INSTALL_APPDIR}\")
  foreach(entry velmorax-setting.desktop velmorax-app.desktop velmorax-touchd.desktop velmorax-touchd.service)
    configure_file(\"${VLX_PACKAGING_DIR}/\${entry}.in\" \"${VLX_ENTRY_DIR}/\${entry}\" @ONLY)
  endforeach()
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
  # systemd looks for user units in <prefix>/lib/systemd/user for /usr and /usr/local
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE
       FILES \"${VLX_ENTRY_DIR}/velmorax-touchd.service\")
  # root's rule (udev reads <prefix>/lib/udev/rules.d for /usr): its helper
  # gives the kept calibration to libinput wherever the device appears
  configure_file(\"${PROJECT_SOURCE_DIR}/udev/70-velmorax-calibration.rules.in\"
                 \"${VLX_ENTRY_DIR}/70-velmorax-calibration.rules\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\" TYPE FILE
       FILES \"${VLX_ENTRY_DIR}/70-velmorax-calibration.rules\")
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
