# Install rules and the Debian packages (`make package`, CPack).
#
#   quillet         the program, its helper systeminfo, the menu entry, the
#                   icons, the AppStream data and the system settings file
#   quillet-server  the bundled service with its systemd unit
#
# Paths under /etc and the unit folder are absolute, as the packages need
# them; a staged install uses DESTDIR (DESTDIR=/tmp/root cmake --install
# build/local).

set(QUILLET_PACKAGE_MAINTAINER "The Quillet developers <quillet@example.org>"
    CACHE STRING "Maintainer of the Debian packages: Name <address>")
set(QUILLET_HOMEPAGE_URL "https://quillet.example.org/" CACHE STRING "Project home page")
set(QUILLET_SCREENSHOT_URL "https://quillet.example.org/screenshots/"
    CACHE STRING "Where the AppStream screenshots are published, ends with /")
# The date of the release PROJECT_VERSION names; change both together.
set(QUILLET_RELEASE_DATE "2026-12-12")
set(QUILLET_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 12:00:00 +0000")

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_staged ${PROJECT_BINARY_DIR}/packaging)
find_program(QUILLET_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUILLET_GZIP gzip REQUIRED)
find_program(QUILLET_HELP2MAN help2man REQUIRED)

# The program.
install(TARGETS quillet RUNTIME DESTINATION ${QUILLET_INSTALL_BINDIR} COMPONENT quillet)
install(TARGETS systeminfo RUNTIME DESTINATION ${QUILLET_INSTALL_HELPERDIR} COMPONENT quillet)
install(FILES ${_packaging}/quillet.desktop DESTINATION share/applications COMPONENT quillet)
configure_file(${_packaging}/org.quillet.quillet.metainfo.xml.in
               ${_staged}/org.quillet.quillet.metainfo.xml @ONLY)
install(FILES ${_staged}/org.quillet.quillet.metainfo.xml DESTINATION share/metainfo
        COMPONENT quillet)
configure_file(${_packaging}/quillet.conf.in ${_staged}/quillet.conf @ONLY)
install(FILES ${_staged}/quillet.conf DESTINATION /etc/quillet COMPONENT quillet)

# Icons: the SVG itself and the usual PNG sizes of the hicolor theme.
set(_icon ${_packaging}/icons/quillet.svg)
set(_icon_files)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(_png ${_staged}/icons/${size}x${size}/quillet.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_staged}/icons/${size}x${size}
    COMMAND ${QUILLET_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_icon}
    DEPENDS ${_icon} VERBATIM)
  list(APPEND _icon_files ${_png})
  install(FILES ${_png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT quillet)
endforeach()
install(FILES ${_icon} DESTINATION share/icons/hicolor/scalable/apps COMPONENT quillet)

# Debian wants a copyright file and a compressed changelog in each package's
# documentation folder.
configure_file(${_packaging}/copyright.in ${_staged}/copyright @ONLY)
configure_file(${_packaging}/changelog.in ${_staged}/changelog @ONLY)
add_custom_command(OUTPUT ${_staged}/changelog.gz
  COMMAND ${QUILLET_GZIP} -9nf -k ${_staged}/changelog
  DEPENDS ${_staged}/changelog VERBATIM)
# Manual pages made from the programs' own --help, so they never disagree.
set(_manual_pages)
foreach(program quillet quillet-server)
  if(program STREQUAL "quillet")
    set(_summary "toolbox for people who are learning Java")
  else()
    set(_summary "the service behind Quillet: accounts, community pages and updates")
  endif()
  set(_page ${_staged}/man/${program}.1)
  add_custom_command(OUTPUT ${_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_staged}/man
    COMMAND ${QUILLET_HELP2MAN} --no-info --section=1 --name=${_summary}
            --version-string=${PROJECT_VERSION} --output=${_page} $<TARGET_FILE:${program}>
    COMMAND ${QUILLET_GZIP} -9nf ${_page}
    DEPENDS ${program} VERBATIM)
  list(APPEND _manual_pages ${_page}.gz)
  install(FILES ${_page}.gz DESTINATION share/man/man1 COMPONENT ${program})
endforeach()
add_custom_target(quillet_packaging_files ALL
  DEPENDS ${_icon_files} ${_staged}/changelog.gz ${_manual_pages})
foreach(component quillet quillet-server)
  install(FILES ${_staged}/copyright ${_staged}/changelog.gz
          DESTINATION share/doc/${component} COMPONENT ${component})
endforeach()

# The service: the program, its configuration file (the port of the build's
# probe address is the HTTPS default) and its systemd unit. Debian's systemd
# reads packaged units from /lib.
install(TARGETS quillet-server RUNTIME DESTINATION ${QUILLET_INSTALL_BINDIR}
        COMPONENT quillet-server)
if(QUILLET_PROBE_CHECK_URL MATCHES "^https://[^/]*:([0-9]+)")
  set(QUILLET_SERVER_HTTPS_PORT ${CMAKE_MATCH_1})
else()
  set(QUILLET_SERVER_HTTPS_PORT 443)
endif()
configure_file(${_packaging}/server.conf.in ${_staged}/server.conf @ONLY)
install(FILES ${_staged}/server.conf DESTINATION /etc/quillet COMPONENT quillet-server)
install(FILES ${_packaging}/quillet-server.service DESTINATION /lib/systemd/system
        COMPONENT quillet-server)

# CPack: one Debian package per component, named after it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The Quillet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL quillet quillet-server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLET_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps);
# what is loaded at run time by name is declared here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_QUILLET_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_QUILLET_PACKAGE_SECTION devel)
# The window system plug-in, xdg-open for pages and files, and fonts for the
# Chinese texts.
set(CPACK_DEBIAN_QUILLET_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_QUILLET_PACKAGE_RECOMMENDS "fonts-noto-cjk, x-terminal-emulator")
set(CPACK_DEBIAN_QUILLET_PACKAGE_SUGGESTS "default-jdk, quillet-server")
set(CPACK_COMPONENT_QUILLET_DESCRIPTION
  "toolbox for people who are learning Java
Quillet gathers what a Java learner needs in one window: an account with
the learning community, the community's news, the user's own tools one
double-click away, and a check of the Java compiler on this machine with a
one-click set-up of JAVA_HOME, CLASSPATH and PATH.")
set(CPACK_DEBIAN_QUILLET_PACKAGE_CONTROL_EXTRA ${_packaging}/debian/quillet/conffiles)

set(CPACK_DEBIAN_QUILLET-SERVER_PACKAGE_NAME quillet-server)
set(CPACK_DEBIAN_QUILLET-SERVER_PACKAGE_SECTION net)
# The maintainer scripts enable and start the unit with deb-systemd-helper
# and deb-systemd-invoke (init-system-helpers, an essential package).
set(CPACK_DEBIAN_QUILLET-SERVER_PACKAGE_CONTROL_EXTRA
    ${_packaging}/debian/quillet-server/conffiles ${_packaging}/debian/quillet-server/postinst
    ${_packaging}/debian/quillet-server/prerm ${_packaging}/debian/quillet-server/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_QUILLET-SERVER_DESCRIPTION
  "service behind Quillet: accounts, community pages and updates
quillet-server plays every peer the Quillet program talks to: the account
service with its SQLite store, the community site's pages, the HTTPS page of
the connectivity probe and the update files. It runs as a systemd service
under a user of its own, configured in /etc/quillet/server.conf.")

include(CPack)
