#!/usr/bin/env bash
# The 32-bit build: the program and every test built with -m32 into BUILD-32, where long is 32
# bits wide, and the whole suite run there with CTest, the end-to-end tests of the 32-bit zarn
# included. GoogleTest is built from the sources of Debian's googletest package, since the
# installed one is 64-bit only.
#
# Usage: ci/test32.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS, JOBS
# and WERROR as in build_and_test of ci/common.sh). Installs g++-multilib, gcc-multilib and
# googletest with apt-get when missing.
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" test32

# Building what the build builds is the test: a C++ program and a C program that include the
# system headers the sources include, linked and run. g++ may be there without the 32-bit C++
# libraries (g++-multilib), and with them without the 32-bit kernel headers that <errno.h> and
# <signal.h> reach (asm/errno.h, of gcc-multilib): an empty program links all the same.
builds_m32() {
  local probe
  probe="$(mktemp -d "${TMPDIR:-/tmp}/zarn-m32.XXXXXX")"
  local posix='#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>'
  printf '%s\n%s\n' "$posix" '#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>
int main() { std::vector<std::string> words{"zarn"}; return errno == 0 && words.size() == 1 ? 0 : 1; }' \
    >"$probe/probe.cpp"
  printf '%s\n%s\n' "$posix" '#include <errno.h>
int main(void) { return errno == 0 ? 0 : 1; }' >"$probe/probe.c"
  local rc=0
  { g++ -std=c++17 -m32 "$probe/probe.cpp" -o "$probe/probe-cpp" -pthread &&
    gcc -m32 "$probe/probe.c" -o "$probe/probe-c" &&
    "$probe/probe-cpp" && "$probe/probe-c"; } >/dev/null 2>&1 || rc=1
  rm -rf "$probe"
  return "$rc"
}
builds_m32 || apt_install g++-multilib gcc-multilib
builds_m32 || fail "g++ -m32 and gcc -m32 cannot build a program of the build's headers even with g++-multilib and gcc-multilib"
[[ -f /usr/src/googletest/CMakeLists.txt ]] || apt_install googletest

# Byte 4 of an ELF header is its class: 1 for 32-bit programs. Asked for, the Python module is
# left out: Debian's interpreter is 64-bit.
is_32_bit() {
  [[ "$(od -An -tx1 -j4 -N1 "$1/app/zarn" | tr -d ' ')" == 01 ]] ||
    fail "$1/app/zarn is not a 32-bit program"
  python_left_out "$1" 32-bit
}
# UndefinedBehaviorSanitizer as well: where long has 32 bits, an overflow that is harmless
# arithmetic in the 64-bit build is undefined behaviour.
sanitizers="-fsanitize=undefined -fno-sanitize-recover=all"
build_and_test --check is_32_bit 32-bit "${1:-build}-32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-m32 $sanitizers" -DCMAKE_C_FLAGS="-m32 $sanitizers" -DZARN_GTEST_FROM_SOURCE=ON \
  -DZARN_PYTHON=ON
