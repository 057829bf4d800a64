# Packages, made by `make package` in a build folder configured for them (see the Makefile):
#   - zarn_VERSION_ARCH.deb, the command: zarn, its manual page and its bash completion;
#   - libzarn-dev_VERSION_ARCH.deb, the library: headers, static libraries, the CMake package and
#     zarn.pc;
#   - python3-zarn_VERSION_ARCH.deb, the Python module, where it is built (ZARN_PYTHON);
#   - zarn-VERSION-Linux.tar.gz: both, with README.md and LICENSE at its top.
# Each .deb carries its copyright file and changelog in share/doc (cmake/Install.cmake). The
# install components are named after the two packages; cmake/CPackPerGenerator.cmake picks the
# components of each generator.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME "zarn")
set(CPACK_PACKAGE_VENDOR "zarn developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ZARN_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Programs lose their symbols; the static libraries their debugging information (Install.cmake).
set(CPACK_STRIP_FILES ON)
# The directories CPack makes are rwxr-xr-x, as those of the install are, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS "${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS}")

# Only in the .tar.gz, which has no share/doc of its own to point a reader at.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .
        COMPONENT tarball EXCLUDE_FROM_ALL)

# Each description's first line is its package's synopsis. Debian shows the descriptions as they
# stand, so their lines are kept short here.
string(CONCAT CPACK_COMPONENT_ZARN_DESCRIPTION
       "change chosen planet and ship FCs of a game directory to random numbers\n"
       "Every planet and every ship of a space strategy game carries an FC, a\n"
       "three-character code. zarn is for whoever keeps a game's data files:\n"
       "it reads a list of codes from zarn.ini in the game directory and gives\n"
       "every planet (pdata.hst) and every ship (ship.hst) whose FC begins\n"
       "with one of them a new random FC from 100 to 999. Each changed record\n"
       "is written back in place, and every change and every failure is\n"
       "reported on the console and in zarn.log.\n"
       "\n"
       "The library that zarn is built on is in the package libzarn-dev.")
string(CONCAT CPACK_COMPONENT_LIBZARN-DEV_DESCRIPTION
       "library for the planet, ship and specification files of a game\n"
       "The game-file library of zarn, for programmers who write their own\n"
       "tools for the data files of a space strategy game: readers and writers\n"
       "for the planets (pdata.hst) and ships (ship.hst) of a game directory,\n"
       "with their FCs, the three-character codes they carry, readers for its\n"
       "component specification files, hull table and planet map files, and\n"
       "the string class they are built on.\n"
       "\n"
       "This package holds the headers, the static libraries, a CMake package\n"
       "(find_package(zarn), targets zarn::records, zarn::gamefiles and\n"
       "zarn::strings) and a pkg-config file, zarn.pc.")

# The Python module, where it is built: python3-zarn_VERSION_ARCH.deb.
if(TARGET zarn_python)
  set(CPACK_ZARN_PYTHON ON)
  string(CONCAT CPACK_COMPONENT_PYTHON3-ZARN_DESCRIPTION
         "Python module for the planet, ship and specification files of a game\n"
         "The module zarn makes the game-file library of zarn, for the data\n"
         "files of a space strategy game, a Python 3 module: a game directory\n"
         "as zarn.Game, its planets (pdata.hst) and ships (ship.hst) as Python\n"
         "objects, read and written back record by record, its component\n"
         "specification, hull table and planet map files, and replace_fcs, the\n"
         "job of the zarn command, which gives the planets and ships whose FC\n"
         "(a three-character code) begins with a listed code a random number.")
  set(CPACK_DEBIAN_PYTHON3-ZARN_PACKAGE_NAME "python3-zarn")
  set(CPACK_DEBIAN_PYTHON3-ZARN_PACKAGE_SECTION "python")
  # Debian's Python policy: an extension module is built for one version of the interpreter, and
  # depends on that version alone; the shared libraries it links come from dpkg-shlibdeps.
  string(REPLACE "." ";" zarn_python_numbers "${ZARN_PYTHON_VERSION}")
  list(GET zarn_python_numbers 1 zarn_python_minor)
  math(EXPR zarn_python_next "${zarn_python_minor} + 1")
  list(GET zarn_python_numbers 0 zarn_python_major)
  set(CPACK_DEBIAN_PYTHON3-ZARN_PACKAGE_DEPENDS
      "python3 (<< ${zarn_python_major}.${zarn_python_next}), python3 (>= ${ZARN_PYTHON_VERSION}~)")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# zarn, a program, serves a system of any architecture (Multi-Arch: foreign); libzarn-dev keeps
# its libraries in the multiarch directory and holds the same headers and documents on every
# architecture, so that it may be installed for several at once (Multi-Arch: same). CPack of
# CMake 3.25 has no variable for that field; it writes the fields in the order of their names,
# each value as it stands, so the field follows the value of Priority on a line of its own.
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_ZARN_PACKAGE_PRIORITY "optional\nMulti-Arch: foreign")
set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_PRIORITY "optional\nMulti-Arch: same")
set(CPACK_DEBIAN_ZARN_PACKAGE_NAME "zarn")
# A tool that a game's host runs on its files, in /usr/bin: not a game itself.
set(CPACK_DEBIAN_ZARN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_NAME "libzarn-dev")
set(CPACK_DEBIAN_LIBZARN-DEV_PACKAGE_SECTION "libdevel")
# The dependencies are those of the libraries the binary links, worked out by dpkg-shlibdeps; the
# static libraries add none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# `make dist` is the source release: the tracked files only (git archive). CPack's own source
# package, should anyone make it, leaves out the repository and the build folders at least.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "zarn-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")

# The Windows build packs a .zip instead: zarn.exe, a README written for Windows users, the
# licence and the Windows manual, doc/zarn-windows.txt, as zarn.txt, all with DOS line ends, and
# nothing of the library.
if(WIN32)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/doc/README-windows.txt" "${PROJECT_SOURCE_DIR}/LICENSE"
               "${PROJECT_SOURCE_DIR}/doc/zarn-windows.txt")
  file(READ "${PROJECT_SOURCE_DIR}/doc/README-windows.txt" zarn_readme)
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" zarn_licence)
  file(READ "${PROJECT_SOURCE_DIR}/doc/zarn-windows.txt" zarn_page)
  foreach(text zarn_readme zarn_licence zarn_page)
    string(REPLACE "\r\n" "\n" ${text} "${${text}}")
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/windows/README.txt" "${zarn_readme}")
  file(WRITE "${PROJECT_BINARY_DIR}/windows/LICENSE.txt" "${zarn_licence}")
  file(WRITE "${PROJECT_BINARY_DIR}/windows/zarn.txt" "${zarn_page}")
  install(TARGETS zarn RUNTIME DESTINATION . COMPONENT windows)
  install(FILES "${PROJECT_BINARY_DIR}/windows/README.txt" "${PROJECT_BINARY_DIR}/windows/LICENSE.txt"
                "${PROJECT_BINARY_DIR}/windows/zarn.txt"
          DESTINATION . COMPONENT windows)
  # Packing must not build the targets that are not meant for Windows; `make package-windows`
  # has built zarn.exe.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_FILE_NAME "zarn-${PROJECT_VERSION}-win64")
endif()

include(CPack)
