# Packages: `make package` (or cpack in the build folder) makes a .deb and a .tar.gz holding
# everything the install rules put in place: the command, its manual page and the library.
set(ZARN_PACKAGE_CONTACT "zarn developers <zarn@example.org>"
    CACHE STRING "Maintainer written into the .deb")

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "zarn")
set(CPACK_PACKAGE_VENDOR "zarn developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ZARN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "changes chosen planet and ship FCs of a game directory to random numbers")
# Debian shows the description as it stands, so its lines are kept short here.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "zarn reads a list of codes from zarn.ini in a game directory and gives\n"
       "every planet (pdata.hst) and every ship (ship.hst) whose FC begins with\n"
       "one of them a new random three-digit FC from 100 to 999. Each changed\n"
       "record is written back in place, and every change and every failure is\n"
       "reported on the console and in zarn.log. File names in the game\n"
       "directory are found without regard to case, as DOS finds them.\n"
       "\n"
       "The package also holds the game-file library that zarn is built on:\n"
       "headers, static libraries, a CMake package (find_package(zarn)) and a\n"
       "pkg-config file.")
# The command goes in without its debugging information; CPack leaves the static libraries whole.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The dependencies are those of the libraries the binary links, worked out by dpkg-shlibdeps; the
# static libraries in the package add none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
