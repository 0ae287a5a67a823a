# The Debian package: "cpack -G DEB" in a build folder (scripts/package) makes
# stowline_<version>_amd64.deb from the install rules, with dependencies found
# by dpkg-shlibdeps.

set(STOWLINE_PACKAGE_MAINTAINER "Stowline maintainers <maintainers@stowline.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(STOWLINE_HOMEPAGE "https://stowline.example/" CACHE STRING "Homepage field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stowline)
set(CPACK_PACKAGE_VENDOR Quenwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backup suite for Linux workstations")
set(CPACK_PACKAGE_DESCRIPTION [[
Stowline keeps named backup configurations: which folders to back up, with
filters, where to (a local or mounted folder, an FTP directory or a MEGA
cloud folder), full or incremental, and when (daily, weekly, monthly).
A run packs the files into standard ZIP archives and records its result.
A restore extracts the files of a chosen backup date.

The package holds the unattended archiver SLArchive, the scheduler
SLService with its systemd user unit, the command-line front end slctl
and, when built, the desktop program Stowline.]])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STOWLINE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${STOWLINE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The rclone target drives the rclone program; the other targets need nothing more.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "rclone")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The install rules see the package's own prefix (/usr), so that the user unit
# names /usr/bin; the files are staged below DESTDIR.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

# Debian wants a copyright file and a compressed changelog in the package's
# documentation folder. gzip -n keeps the time stamp out of the file.
string(TIMESTAMP STOWLINE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stowline)

# Manual pages of the programs (slctl's lives beside it in cli/).
foreach(page SLArchive SLService Stowline)
  if(page STREQUAL "Stowline" AND NOT TARGET Stowline)
    continue()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1)
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The scheduler's user unit is enabled for every user on installation and
# disabled on removal, by the maintainer scripts dh_installsystemduser would
# write; deb-systemd-helper's --user mode needs init-system-helpers 1.52.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.52)")

include(CPack)

if(STOWLINE_TESTS)
  # Packages what this build folder has built (run after the build).
  add_test(NAME PackageHoldsTheProgramsAndTheUnit
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/packaging/package_test.py
                   ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} $<TARGET_EXISTS:Stowline>)
  set_tests_properties(PackageHoldsTheProgramsAndTheUnit PROPERTIES TIMEOUT 600)
endif()
