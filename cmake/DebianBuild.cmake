# Initial cache of the build that `make package` makes its packages from:
#   cmake -C cmake/DebianBuild.cmake -S . -B build-package
# The prefix is /usr, so the libraries go to the multiarch directory (lib/x86_64-linux-gnu), and
# the flags are those dpkg-buildflags gives with every hardening feature on: stack protector,
# fortified functions, read-only relocations bound at start (relro, bindnow), and position
# independent code, so that zarn is a PIE and the static libraries can go into shared ones. The
# build type adds no flags of its own to them. Only the library and the command are built.
find_program(ZARN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ZARN_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The packages are built with the flags of dpkg-buildflags, which is in "
                      "Debian's package dpkg-dev: install dpkg-dev")
endif()

set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  # Run from the sources, which -ffile-prefix-map then names "." in the debugging information.
  execute_process(COMMAND "${ZARN_DPKG_BUILDFLAGS}" --get ${flags}
                  WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}/.."
                  OUTPUT_VARIABLE zarn_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE zarn_status)
  if(NOT zarn_status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flags} failed")
  endif()
endforeach()

set(CMAKE_BUILD_TYPE None CACHE STRING "Build type" FORCE)
set(CMAKE_CXX_FLAGS "${zarn_CPPFLAGS} ${zarn_CXXFLAGS}" CACHE STRING "C++ compiler flags" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "${zarn_LDFLAGS}" CACHE STRING "Linker flags of programs" FORCE)
set(CMAKE_POSITION_INDEPENDENT_CODE ON CACHE BOOL "Position independent code" FORCE)
set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
set(ZARN_BUILD_TESTS OFF CACHE BOOL "Build the tests" FORCE)
