#!/usr/bin/env bash
# The Windows build: zarn.exe and the unit tests that build for Windows, cross-compiled with
# MinGW-w64 into BUILD-win and linked statically, then run under Wine:
#   - app_test.exe, gamefiles_test.exe and records_test.exe, the unit tests, as Windows programs
#     (the cases that cannot apply there are skipped, and listed with their reasons);
#   - the end-to-end tests of the Linux build (BUILD/app/app_test, Zarn*) against zarn.exe through
#     wine64, with the same expected bytes as on Linux. ZarnOddDirectoryTest is left out: its
#     directory name holds a double quote, which Windows names cannot; ZarnWindowsOddDirectoryTest
#     checks the same with a name that Windows allows.
# Also checks that zarn.exe needs no DLL beyond those Windows itself has.
#
# Usage: ci/windows.sh [--build-only] [BUILD]   (BUILD defaults to build, as in the Makefile;
# WERROR as in ci/common.sh)
# Installs what is missing with apt-get. Wine gets a fresh WINEPREFIX in a temporary folder,
# removed on exit, and WINEDEBUG=-all. Every Wine step has a time limit; the whole Wine part takes
# seconds.
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build_only=false
if [[ "${1:-}" == --build-only ]]; then
  build_only=true
  shift
fi
build="${1:-build}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac
win_build="$build-win"
jobs="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" windows
report_failures

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
  ! command -v x86_64-w64-mingw32-g++-win32 >/dev/null; then
  say "no MinGW-w64 C++ compiler: installing Debian's MinGW-w64 toolchain for 64-bit Windows"
  apt_install g++-mingw-w64-x86-64-posix
fi
[[ -f /usr/src/googletest/CMakeLists.txt ]] || apt_install googletest

started=$SECONDS
cmake -S . -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_GTEST_FROM_SOURCE=ON -DZARN_PYTHON=ON "${werror_flag[@]}" >/dev/null
python_left_out "$win_build" Windows
# Only the targets that are meant for Windows: the others use POSIX interfaces.
cmake --build "$win_build" -j "$jobs" --target zarn zarn_app_test zarn_gamefiles_test \
  zarn_records_test
say "built $win_build/app/zarn.exe and its tests in $((SECONDS - started)) s"
if $build_only; then
  exit 0
fi

if command -v wine64 >/dev/null; then
  wine="$(command -v wine64)"
elif [[ -x /usr/lib/wine/wine64 ]]; then
  wine=/usr/lib/wine/wine64
else
  apt_install wine64
  wine=/usr/lib/wine/wine64
fi
if command -v wineserver >/dev/null; then
  wineserver="$(command -v wineserver)"
else
  wineserver=/usr/lib/wine/wineserver64
fi
[[ -x "$wine" && -x "$wineserver" ]] || fail "no wine64 and wineserver after installing wine64"

# The end-to-end tests are those of the Linux build.
cmake -S . -B "$build" "${werror_flag[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target zarn_app_test

started=$SECONDS
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/zarn-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No Mono, Gecko or desktop menus: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
logs="$WINEPREFIX.logs"
mkdir "$logs"
# The server keeps its socket in a folder named after the prefix's device and inode numbers.
server_dir="server-$(printf '%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")"
stop_wine() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$logs"
  local socket_dir
  for socket_dir in "${TMPDIR:-/tmp}"/wine-*/"$server_dir" /tmp/wine-*/"$server_dir"; do
    [[ -d "$socket_dir" ]] || continue
    rm -rf "$socket_dir"
    rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
  done
}
at_exit stop_wine

# The prefix is made and Wine's own services are started before any test: otherwise the notes of
# a first start land in a test's standard error, and services started from inside a test keep its
# output pipes open. The persistent server keeps them running until stop_wine ends it.
timeout 180 "$wine" wineboot --init </dev/null >/dev/null 2>&1 || fail "wineboot --init"
timeout 60 "$wineserver" -w || true
"$wineserver" -p </dev/null >/dev/null 2>&1
timeout 60 "$wine" "$win_build/app/zarn.exe" </dev/null >/dev/null 2>&1 || true
say "fresh Wine prefix ready in $((SECONDS - started)) s"

# Statically linked: every DLL that zarn.exe imports is one of Windows' own, none of MinGW's.
system32="$WINEPREFIX/drive_c/windows/system32"
imports="$(x86_64-w64-mingw32-objdump -p "$win_build/app/zarn.exe" | awk '/DLL Name:/ { print $3 }')" ||
  fail "objdump cannot read $win_build/app/zarn.exe"
# Every Windows program imports KERNEL32.dll at least: an empty list means nothing was looked at.
grep -qix 'kernel32.dll' <<<"$imports" || fail "no imports found in zarn.exe"
for dll in $imports; do
  [[ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]] ||
    fail "zarn.exe needs $dll, which Windows does not have"
done
say "zarn.exe imports only Windows' own DLLs: ${imports//$'\n'/ }"

skipped=0
# Runs one gtest program and adds up its passed and skipped tests, listing each skipped one with
# its reason (the line after gtest's "Skipped"); any failure ends the script.
run_tests() {
  local label="$1" log="$logs/$1.log"
  shift
  if ! timeout 300 "$@" </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    fail "$label"
  fi
  # A Windows program's console lines end in CR LF.
  tr -d '\r' <"$log" >"$log.lf"
  local count
  count="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$log.lf")"
  [[ -n "$count" && "$count" -gt 0 ]] || {
    cat "$log" >&2
    fail "$label ran no test"
  }
  local skips
  skips="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p' "$log.lf")"
  awk '/: Skipped$/ { getline reason }
    /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print "windows:   skipped " $4 ": " reason; reason = "" }' "$log.lf"
  passed=$((passed + count))
  skipped=$((skipped + ${skips:-0}))
  say "$label: $count tests passed, ${skips:-0} skipped"
}

run_tests "app_test.exe" "$wine" "$win_build/app/app_test.exe"
run_tests "gamefiles_test.exe" "$wine" "$win_build/zarn/gamefiles/gamefiles_test.exe"
run_tests "records_test.exe" "$wine" "$win_build/zarn/records/records_test.exe"
run_tests "end-to-end tests against zarn.exe" \
  env ZARN_TEST_WRAPPER="$wine" ZARN_TEST_BINARY="$win_build/app/zarn.exe" \
  "$build/app/app_test" --gtest_filter='Zarn*:-ZarnOddDirectoryTest.*'

say "Wine part took $((SECONDS - started)) s"
finish
