#!/usr/bin/env bash
# The sanitizer build (`make sanitize`): the program and every test built with AddressSanitizer
# and UndefinedBehaviorSanitizer, no recovery, into BUILD-sanitize as a Debug build, and the whole
# suite run there with leak detection.
#
# Usage: ci/sanitize.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS, JOBS
# and WERROR as in build_and_test of ci/common.sh)
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" sanitize

export ASAN_OPTIONS=detect_leaks=1
# Asked for, the Python module is left out: the interpreter loads no sanitizer runtime.
left_out() { python_left_out "$1" sanitizer; }
build_and_test --check left_out sanitizer "${1:-build}-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DZARN_SANITIZE=ON -DZARN_PYTHON=ON
