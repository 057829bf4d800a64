# Cross-compiles zarn.exe, a 64-bit Windows console program, with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# The posix threading flavour is preferred: its libstdc++ has the complete <thread> and <mutex>
# beside std::filesystem. The win32 flavour and an unsuffixed compiler are taken when it is absent.
# Everything is linked statically, so zarn.exe and the test programs need no DLL beside them.
# Only zarn, zarn_app_test, zarn_gamefiles_test and zarn_records_test are meant to be built for
# Windows (`make windows`); the other targets use POSIX interfaces. ci/windows.sh runs the tests
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARN_MINGW_TRIPLET x86_64-w64-mingw32)

find_program(ZARN_MINGW_CXX
             NAMES ${ZARN_MINGW_TRIPLET}-g++-posix ${ZARN_MINGW_TRIPLET}-g++-win32
                   ${ZARN_MINGW_TRIPLET}-g++
             REQUIRED)
# The C compiler of the same flavour: x86_64-w64-mingw32-g++-posix goes with ...-gcc-posix.
string(REGEX REPLACE "g\\+\\+([^/]*)$" "gcc\\1" ZARN_MINGW_CC "${ZARN_MINGW_CXX}")
set(CMAKE_CXX_COMPILER "${ZARN_MINGW_CXX}")
if(EXISTS "${ZARN_MINGW_CC}")
  set(CMAKE_C_COMPILER "${ZARN_MINGW_CC}")
endif()
find_program(CMAKE_RC_COMPILER NAMES ${ZARN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into every executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package puts the loader outside PATH; the wine package adds a wrapper in PATH.
find_program(ZARN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT ZARN_WINE64)
  find_program(ZARN_WINE64 NAMES wine64)
endif()
if(ZARN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZARN_WINE64}")
endif()
# With wine64 as CMake's emulator, CTest runs the test programs through it. They are listed when
# CTest runs them, not after each build, so that building needs neither Wine nor a Wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
