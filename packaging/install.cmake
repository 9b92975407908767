# Desktop integration and the Debian package. Included from the top-level
# CMakeLists.txt, so that `cpack` finds its configuration in the build folder.

set(VELTRIX_APP_ID "example.veltrix_clock.VeltrixSetup")
set(VELTRIX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${VELTRIX_PACKAGING_DIR}/${VELTRIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELTRIX_PACKAGING_DIR}/${VELTRIX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELTRIX_PACKAGING_DIR}/icons/veltrix-setup.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VELTRIX_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${VELTRIX_PACKAGING_DIR}/icons/veltrix-setup-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${VELTRIX_APP_ID}.png)
endforeach()
install(FILES ${VELTRIX_PACKAGING_DIR}/veltrix-setup.1 ${VELTRIX_PACKAGING_DIR}/veltrixctl.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion, where bash-completion looks for it by the program's name
# (/usr/share/bash-completion/completions for the package).
foreach(program veltrixctl veltrix-setup)
    install(FILES ${VELTRIX_PACKAGING_DIR}/completion/${program}.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
# zsh's own folder for completions that packages bring (on its fpath in
# Debian), in the same component as the bash ones.
install(FILES ${VELTRIX_PACKAGING_DIR}/completion/_veltrixctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The package puts the udev rule where packages keep theirs; a local install
# uses VELTRIX_UDEV_RULES_DIR (the top-level file), which the package leaves out.
install(FILES ${PROJECT_SOURCE_DIR}/resources/70-veltrix-clock.rules
        DESTINATION ${VELTRIX_PACKAGE_RULES_SUBDIR} COMPONENT udev_package EXCLUDE_FROM_ALL)

# The sync and night services and their timers, in the systemd folder of the prefix
# (/usr/lib/systemd/system for the package; systemd reads
# /usr/local/lib/systemd/system too). The service names veltrixctl by the
# path it is installed under, which only the install step knows: the package
# installs under /usr, whatever prefix the build was configured with.
install(CODE "
    set(VELTRIX_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${VELTRIX_PACKAGING_DIR}/veltrix-clock-sync.service.in\"
                   \"${CMAKE_BINARY_DIR}/veltrix-clock-sync.service\" @ONLY)
    configure_file(\"${VELTRIX_PACKAGING_DIR}/veltrix-clock-night.service.in\"
                   \"${CMAKE_BINARY_DIR}/veltrix-clock-night.service\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/veltrix-clock-sync.service
              ${VELTRIX_PACKAGING_DIR}/veltrix-clock-sync.timer
              ${CMAKE_BINARY_DIR}/veltrix-clock-night.service
              ${VELTRIX_PACKAGING_DIR}/veltrix-clock-night.timer
        DESTINATION lib/systemd/system)

# The polkit action under which the window has the clock names file written
# (veltrix-clock-names through pkexec). polkit matches the program by the
# path it is installed under, which, as for the service, only the install
# step knows.
set(VELTRIX_POLKIT_ACTION "example.veltrix_clock.clock-names")
install(CODE "
    set(VELTRIX_INSTALLED_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
    configure_file(\"${VELTRIX_PACKAGING_DIR}/${VELTRIX_POLKIT_ACTION}.policy.in\"
                   \"${CMAKE_BINARY_DIR}/${VELTRIX_POLKIT_ACTION}.policy\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/${VELTRIX_POLKIT_ACTION}.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

set(CPACK_PACKAGE_NAME "veltrix-setup")
set(CPACK_PACKAGE_VENDOR "VELTRIX")
set(CPACK_PACKAGE_CONTACT "VELTRIX <support@veltrix-clock.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup tool for the VELTRIX LED wall clock")
set(CPACK_PACKAGE_DESCRIPTION
    "Lists the VELTRIX clocks attached by USB, shows and sets their time, edits\n\
their colours and options, and saves and loads profiles. Includes veltrixctl,\n\
the same commands for scripts, the udev rule that gives the user at the\n\
seat access to the clock, and a timer that keeps the clocks on the PC's\n\
time.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELTRIX_PACKAGE_PREFIX})
# Everything without a component, and the package's udev rule; a monolithic
# package goes by this list, not by CPACK_COMPONENTS_ALL.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};udev_package;/")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltrix-clock.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and edit menus speak German only with Qt's translations;
# the window asks for consent to change the clock names file through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VELTRIX_PACKAGING_DIR}/postinst
    ${VELTRIX_PACKAGING_DIR}/prerm ${VELTRIX_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
