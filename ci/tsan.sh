#!/usr/bin/env bash
# The ThreadSanitizer build (`make tsan`): the record library and its tests built with
# -fsanitize=thread into BUILD-tsan, and the tests of games used from several threads at once run
# there, so that any data race between two games, or within the library's own state, fails them.
# Only those run: the rest of the suite forks, caps its address space or preloads the fault shim,
# which ThreadSanitizer's runtime does not take.
#
# Usage: ci/tsan.sh [BUILD]   (BUILD defaults to build, as in the Makefile; CMAKE_FLAGS, JOBS and
# WERROR as in ci/common.sh)
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" tsan
report_failures

build="${1:-build}-tsan"
case "$build" in
  /*) ;;
  *) build="$ci_root/$build" ;;
esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
started=$SECONDS
# shellcheck disable=SC2086  # CMAKE_FLAGS holds several flags
cmake -S "$ci_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_TSAN=ON -DZARN_PYTHON=ON \
  "${werror_flag[@]}" ${CMAKE_FLAGS:-} >/dev/null
python_left_out "$build" ThreadSanitizer
cmake --build "$build" -j "$jobs" --target zarn_records_test
say "built in $((SECONDS - started)) s"
# A race is an error that ends the test program at once, with its own status.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  "$build/zarn/records/records_test" --gtest_filter='GameThreadsTest.*' --gtest_repeat=20 \
  >"$build/tsan.log" 2>&1 || { cat "$build/tsan.log" >&2; fail "the thread tests under ThreadSanitizer"; }
grep -q 'PASSED.* 1 test' "$build/tsan.log" || { cat "$build/tsan.log" >&2; fail "no thread test ran"; }
ok "two games on two threads, 20 times over, with no race found by ThreadSanitizer"
finish
