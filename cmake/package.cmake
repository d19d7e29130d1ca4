# `cpack -G DEB` in the release build: one Debian package of what
# `cmake --install` puts in place, below /usr.
set(CPACK_PACKAGE_NAME zerith)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Zerith")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting installers for text terminals")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zerith-pack builds a self-extracting installer from a directory: one\n"
    "executable that draws an animated 80x25 colour text screen in the\n"
    "classic PC style, asks for the destination directory as a DOS path and\n"
    "extracts every file with a progress bar, checking each against its\n"
    "CRC-32. The installers need no shared library: their extractor is a\n"
    "static program of about 70 KB.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(ZERITH_PACKAGE_MAINTAINER "Zerith developers <zerith@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZERITH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# zerith-pack's libraries (libc6, libstdc++6, libgcc-s1) come from
# dpkg-shlibdeps; the static stub needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Strips what install(TARGETS) installs, zerith-pack; the stamped stub is
# installed as a plain file and keeps its bytes.
set(CPACK_STRIP_FILES ON)
include(CPack)
