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

# dpkg-buildflags would map the folder it runs in to "." (fixfilepath), but leaves that out for a
# path with a space or another character it does not trust, and knows nothing of the build folder:
# ZARN_MAP_BUILD_PATHS, below, maps both, whatever their paths.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all reproducible=-fixfilepath,-fixdebugpath")
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND "${ZARN_DPKG_BUILDFLAGS}" --get ${flags}
                  OUTPUT_VARIABLE zarn_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE zarn_status)
  if(NOT zarn_status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flags} failed")
  endif()
endforeach()

set(CMAKE_BUILD_TYPE None CACHE STRING "Build type" FORCE)
set(CMAKE_CXX_FLAGS "${zarn_CPPFLAGS} ${zarn_CXXFLAGS}" CACHE STRING "C++ compiler flags" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "${zarn_LDFLAGS}" CACHE STRING "Linker flags of programs" FORCE)
# The Python module, where it is built, is linked with the same flags.
set(CMAKE_MODULE_LINKER_FLAGS "${zarn_LDFLAGS}" CACHE STRING "Linker flags of modules" FORCE)
set(CMAKE_POSITION_INDEPENDENT_CODE ON CACHE BOOL "Position independent code" FORCE)
set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
set(ZARN_BUILD_TESTS OFF CACHE BOOL "Build the tests" FORCE)
set(ZARN_MAP_BUILD_PATHS ON CACHE BOOL "Record the sources as . and the build folder as build" FORCE)
# The .deb files link zarn to the shared C++ runtime of libstdc++6 and libgcc-s1, as Debian's
# policy on shared libraries asks: no package carries its own copy of a library that the system
# has. That is the default; the .tar.gz, made in a build folder of its own (see the Makefile), is
# configured with -DZARN_STATIC_RUNTIME=ON first, which this does not override, and carries the
# runtime in zarn.
set(ZARN_STATIC_RUNTIME OFF CACHE BOOL "Link the C++ runtime into zarn")
