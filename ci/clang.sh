#!/usr/bin/env bash
# The clang build: the program and every test built with clang++ into BUILD-clang and the whole
# suite run there. Clang warns where GCC does not (and the fuzz build compiles no test), so with
# WERROR=1, as in CI, this is where those warnings fail the build.
#
# Usage: ci/clang.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS is passed
# on to CMake, WERROR as in ci/common.sh). Installs clang with apt-get when clang++ is missing.
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${1:-build}-clang"
jobs="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" clang

command -v clang++ >/dev/null || apt_install clang
command -v clang++ >/dev/null || fail "no clang++ after installing clang"

started=$SECONDS
# shellcheck disable=SC2086  # CMAKE_FLAGS holds several flags
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ "${werror_flag[@]}" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
say "built in $((SECONDS - started)) s"

started=$SECONDS
(cd "$build" && ctest --output-on-failure -j "$jobs")
say "the whole suite passed in the clang build in $((SECONDS - started)) s"
