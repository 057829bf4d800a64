#!/usr/bin/env bash
# The clang build: the program and every test built with clang++ into BUILD-clang and the whole
# suite run there. Clang warns where GCC does not (and the fuzz build compiles no test), so with
# WERROR=1, as in CI, this is where those warnings fail the build.
#
# Usage: ci/clang.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS, JOBS and
# WERROR as in build_and_test of ci/common.sh). Installs clang with apt-get when clang++ is missing.
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" clang

command -v clang++ >/dev/null || apt_install clang
command -v clang++ >/dev/null || fail "no clang++ after installing clang"
build_and_test clang "${1:-build}-clang" -DCMAKE_CXX_COMPILER=clang++
