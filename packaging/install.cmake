# Desktop integration and the Debian package. Included from the top-level
# CMakeLists.txt, so that `cpack` finds its configuration in the build folder.

set(VELTRIX_APP_ID "example.veltrix_clock.VeltrixSetup")
set(VELTRIX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# Two packages, one install component each: veltrixctl (the command-line
# tool, the udev rule, the sync service and timer, its man page and
# completions: Qt Core only) and veltrix-setup (the window, its menu entry,
# icon and AppStream data), which depends on the first. Every install rule
# names its component, veltrixctl or veltrix-setup; a rule without one would
# land in no package (tools/check-package.sh checks that everything a full
# install puts under the prefix is in one of the two).
install(FILES ${VELTRIX_PACKAGING_DIR}/${VELTRIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT veltrix-setup)
install(FILES ${VELTRIX_PACKAGING_DIR}/${VELTRIX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT veltrix-setup)
install(FILES ${VELTRIX_PACKAGING_DIR}/icons/veltrix-setup.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VELTRIX_APP_ID}.svg COMPONENT veltrix-setup)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${VELTRIX_PACKAGING_DIR}/icons/veltrix-setup-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${VELTRIX_APP_ID}.png COMPONENT veltrix-setup)
endforeach()

# The man pages and the package's changelog, compressed as Debian keeps them
# (gzip -n: no name, no time stamp, the same bytes every build).
set(VELTRIX_GZ_DIR ${CMAKE_BINARY_DIR}/packaging)
function(veltrix_gzip source output)
    add_custom_command(OUTPUT ${VELTRIX_GZ_DIR}/${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRIX_GZ_DIR}
        COMMAND gzip -9nc ${source} > ${VELTRIX_GZ_DIR}/${output}
        DEPENDS ${source} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VELTRIX_GZ_FILES ${VELTRIX_GZ_DIR}/${output})
endfunction()
foreach(program veltrixctl veltrix-setup)
    veltrix_gzip(${VELTRIX_PACKAGING_DIR}/${program}.1 ${program}.1.gz)
    install(FILES ${VELTRIX_GZ_DIR}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${program})
endforeach()
# The names writer is run by pkexec, never by hand, but an administrator may
# still look it up.
veltrix_gzip(${VELTRIX_PACKAGING_DIR}/veltrix-clock-names.8 veltrix-clock-names.8.gz)
install(FILES ${VELTRIX_GZ_DIR}/veltrix-clock-names.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
        COMPONENT veltrixctl)
veltrix_gzip(${VELTRIX_PACKAGING_DIR}/changelog changelog.Debian.gz)
get_property(veltrix_gz_files GLOBAL PROPERTY VELTRIX_GZ_FILES)
add_custom_target(veltrix_compressed_docs ALL DEPENDS ${veltrix_gz_files})

# Shell completion, where bash-completion looks for it by the program's name
# (/usr/share/bash-completion/completions for the package), in the package
# of its program: component veltrixctl or veltrix-setup.
foreach(program veltrixctl veltrix-setup)
    install(FILES ${VELTRIX_PACKAGING_DIR}/completion/${program}.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program}
            COMPONENT ${program})
endforeach()

# A stripped install (the package: CPACK_STRIP_FILES) also drops the
# compiler's notes that no program reads, as dh_strip does; the programs
# were installed by their folders' rules, which run before these.
foreach(program veltrixctl veltrix-setup)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()
    " COMPONENT ${program})
endforeach()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/veltrix-clock-names\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
" COMPONENT veltrixctl)
# zsh's own folder for completions that packages bring (on its fpath in
# Debian), in the same component as the bash ones.
install(FILES ${VELTRIX_PACKAGING_DIR}/completion/_veltrixctl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT veltrixctl)

# The package puts the udev rule where packages keep theirs; a local install
# uses VELTRIX_UDEV_RULES_DIR (the top-level file), which the package leaves
# out. EXCLUDE_FROM_ALL: only the package's install of its component takes it.
install(FILES ${PROJECT_SOURCE_DIR}/resources/70-veltrix-clock.rules
        DESTINATION ${VELTRIX_PACKAGE_RULES_SUBDIR} COMPONENT veltrixctl EXCLUDE_FROM_ALL)

# What Debian asks of every package, for the package only: the copyright
# file, the changelog, and the lintian overrides (each with its reason).
foreach(package veltrixctl veltrix-setup)
    install(FILES ${VELTRIX_PACKAGING_DIR}/copyright ${VELTRIX_GZ_DIR}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${package} EXCLUDE_FROM_ALL)
    if(EXISTS ${VELTRIX_PACKAGING_DIR}/lintian/${package})
        install(FILES ${VELTRIX_PACKAGING_DIR}/lintian/${package}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
                COMPONENT ${package} EXCLUDE_FROM_ALL)
    endif()
endforeach()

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
" COMPONENT veltrixctl)
install(FILES ${CMAKE_BINARY_DIR}/veltrix-clock-sync.service
              ${VELTRIX_PACKAGING_DIR}/veltrix-clock-sync.timer
              ${CMAKE_BINARY_DIR}/veltrix-clock-night.service
              ${VELTRIX_PACKAGING_DIR}/veltrix-clock-night.timer
        DESTINATION lib/systemd/system COMPONENT veltrixctl)

# The package's version: the project's, and the Debian revision of the
# newest entry of packaging/changelog, which must be of this version.
file(STRINGS ${VELTRIX_PACKAGING_DIR}/changelog veltrix_changelog_top LIMIT_COUNT 1)
if(NOT veltrix_changelog_top MATCHES "^veltrix-setup \\(([^-)]+)-([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: no version in its first line")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, "
                        "the project ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(VELTRIX_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELTRIX_PACKAGING_DIR}/changelog)

# The polkit action under which the window and veltrixctl have the clock
# names file written (veltrix-clock-names through pkexec), in veltrixctl's
# package with the writer. polkit matches the program by the
# path it is installed under, which, as for the service, only the install
# step knows.
set(VELTRIX_POLKIT_ACTION "example.veltrix_clock.clock-names")
install(CODE "
    set(VELTRIX_INSTALLED_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
    configure_file(\"${VELTRIX_PACKAGING_DIR}/${VELTRIX_POLKIT_ACTION}.policy.in\"
                   \"${CMAKE_BINARY_DIR}/${VELTRIX_POLKIT_ACTION}.policy\" @ONLY)
" COMPONENT veltrixctl)
install(FILES ${CMAKE_BINARY_DIR}/${VELTRIX_POLKIT_ACTION}.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions COMPONENT veltrixctl)

set(CPACK_PACKAGE_NAME "veltrix-setup")
set(CPACK_PACKAGE_VENDOR "VELTRIX")
set(CPACK_PACKAGE_CONTACT "VELTRIX <support@veltrix-clock.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELTRIX_PACKAGE_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The local udev rule (udev_local) goes into no package.
set(CPACK_COMPONENTS_ALL veltrixctl veltrix-setup)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE "veltrix-setup")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltrix-clock.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Binaries without their symbol tables and debug information, and without a
# debug link to a file no package ships.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_VELTRIXCTL_PACKAGE_NAME "veltrixctl")
set(CPACK_COMPONENT_VELTRIXCTL_DESCRIPTION
    "command-line tool for the VELTRIX LED wall clock\n\
Lists the VELTRIX clocks attached by USB, shows and sets their time and\n\
their options, from scripts and on machines without a desktop. Includes\n\
the udev rule that gives the user at the seat access to the clock, and a\n\
timer that keeps the clocks on the PC's time.")
# Until 13.5-1 one package, veltrix-setup, held these files: Debian's way of
# moving files to another package (Policy 7.6.1).
set(CPACK_DEBIAN_VELTRIXCTL_PACKAGE_REPLACES "veltrix-setup (<< ${VELTRIX_DEB_VERSION}~)")
set(CPACK_DEBIAN_VELTRIXCTL_PACKAGE_BREAKS "veltrix-setup (<< ${VELTRIX_DEB_VERSION}~)")
# Naming a clock as a user asks the administrator's consent through pkexec.
set(CPACK_DEBIAN_VELTRIXCTL_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_VELTRIXCTL_PACKAGE_CONTROL_EXTRA ${VELTRIX_PACKAGING_DIR}/postinst
    ${VELTRIX_PACKAGING_DIR}/prerm ${VELTRIX_PACKAGING_DIR}/postrm)

set(CPACK_DEBIAN_VELTRIX-SETUP_PACKAGE_NAME "veltrix-setup")
set(CPACK_COMPONENT_VELTRIX-SETUP_DESCRIPTION
    "setup tool for the VELTRIX LED wall clock\n\
Lists the VELTRIX clocks attached by USB, shows and sets their time, edits\n\
their colours and options, and saves and loads profiles, in a window.\n\
veltrixctl, which it depends on, has the same commands for scripts.")
set(CPACK_DEBIAN_VELTRIX-SETUP_PACKAGE_DEPENDS "veltrixctl (= ${VELTRIX_DEB_VERSION})")
# The window runs natively on a Wayland desktop only with Qt's Wayland
# plugin; Qt's own dialogs and edit menus speak German only with Qt's
# translations.
set(CPACK_DEBIAN_VELTRIX-SETUP_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
include(CPack)
