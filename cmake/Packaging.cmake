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

# The Windows build packs a .zip instead: zarn.exe, the README and the manual page as plain text,
# both with DOS line ends, and nothing of the library.
if(WIN32)
  find_program(ZARN_GROFF groff REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/doc/zarn.1")
  execute_process(COMMAND "${ZARN_GROFF}" -man -Tascii -P-cbou "${PROJECT_SOURCE_DIR}/doc/zarn.1"
                  OUTPUT_VARIABLE zarn_page RESULT_VARIABLE zarn_groff_status)
  if(NOT zarn_groff_status EQUAL 0)
    message(FATAL_ERROR "groff could not render doc/zarn.1")
  endif()
  file(READ "${PROJECT_SOURCE_DIR}/README.md" zarn_readme)
  foreach(text zarn_readme zarn_page)
    string(REPLACE "\r\n" "\n" ${text} "${${text}}")
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/windows/README.txt" "${zarn_readme}")
  file(WRITE "${PROJECT_BINARY_DIR}/windows/zarn.txt" "${zarn_page}")
  install(TARGETS zarn RUNTIME DESTINATION . COMPONENT windows)
  install(FILES "${PROJECT_BINARY_DIR}/windows/README.txt" "${PROJECT_BINARY_DIR}/windows/zarn.txt"
          DESTINATION . COMPONENT windows)
  # Packing must not build the targets that are not meant for Windows; `make windows` has built
  # zarn.exe.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_ARCHIVE_FILE_NAME "zarn-${PROJECT_VERSION}-win64")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
