# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of both programs: cpack -G DEB in a build configured with the
# "package" preset (scripts/package.sh).
set(CPACK_PACKAGE_NAME teska-decoder)
set(CPACK_PACKAGE_VENDOR "TESKA-5 ground station software team")
set(CPACK_PACKAGE_CONTACT "TESKA-5 ground station software team <ground-software@teska.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TESKA-5 satellite telemetry decoder")
# Below the synopsis (the summary above): CPack indents each line; "." marks a paragraph break.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Finds the SYST and MEMS beacon frames of the TESKA-5 satellite in a ground\n"
       "station receiver's log, decodes them into engineering units and writes a\n"
       "text report and two semicolon-separated exports.\n"
       ".\n"
       "teska-decoder shows one frame at a time in a window and charts a channel;\n"
       "teska-decode writes the same files from the command line, for unattended\n"
       "stations; teska-archive keeps every frame of a whole mission in one\n"
       "archive file, with every station's receptions, and exports it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's own revision of the program's version: 1.0.1-2 stops writing under /usr, and its
# maintainer script cleans up after the versions that did.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/app/postinst")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://teska.example.org/decoder")
# Dependencies as dpkg-shlibdeps finds them in the binaries, so apt pulls exactly those (libcurl4
# among them once a program links teska_forward, which shares frames with a collecting server).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
