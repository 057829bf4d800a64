#!/usr/bin/env bash
# The 32-bit build: the program and every test built with -m32 into BUILD-32, where long is 32
# bits wide, and the whole suite run there with CTest, the end-to-end tests of the 32-bit zarn
# included. GoogleTest is built from the sources of Debian's googletest package, since the
# installed one is 64-bit only.
#
# Usage: ci/test32.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS, JOBS
# and WERROR as in build_and_test of ci/common.sh). Installs g++-multilib and googletest with
# apt-get when missing.
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" test32

# Linking a program is the test: g++ may be there without the 32-bit C++ libraries.
links_m32() {
  local probe
  probe="$(mktemp -d "${TMPDIR:-/tmp}/zarn-m32.XXXXXX")"
  echo 'int main() { return 0; }' >"$probe/probe.cpp"
  local rc=0
  g++ -m32 "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 && "$probe/probe" || rc=1
  rm -rf "$probe"
  return "$rc"
}
links_m32 || apt_install g++-multilib
links_m32 || fail "g++ -m32 cannot build a program even with g++-multilib"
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
