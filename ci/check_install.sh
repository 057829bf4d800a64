#!/usr/bin/env bash
# Checks what a user gets from the build, after `make test`:
#   - `make install PREFIX=...` puts the command, its manual page and the library in place;
#   - the consumer program in examples/ builds against the installed library, through the CMake
#     package and through pkg-config, and prints the planets of a sample game correctly;
#   - the manual page renders without a single warning;
#   - `make package` makes a .deb and a .tar.gz of the project's version, the .deb depends on
#     exactly the packages of the libraries its binary links, and the zarn inside each of them
#     runs a sample game.
# Any failure stops the script with a message and a non-zero status. Temporary folders are
# removed on every exit. BUILD names the build folder (default: build, as in the Makefile).
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# For expected_planets; the messages of this script are worded below.
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" check_install
build="${BUILD:-build}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" check_install

passed=0
ok() {
  passed=$((passed + 1))
  say "$*"
}
finish() {
  local rc=$?
  rm -rf "$tmp"
  if [[ $rc -eq 0 ]]; then
    echo "check_install: $passed passed, 0 failed"
  else
    echo "check_install: $passed passed, 1 failed" >&2
  fi
}
trap 'echo "check_install: FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR

tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-check-install.XXXXXX")"
trap finish EXIT

# Runs a command with its output in a log, which is shown only when the command fails.
quietly() {
  local log="$tmp/last-command.log"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
}

version="$(sed -n 's/^project(zarn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ -n "$version" ]] || fail "no project version in CMakeLists.txt"

command -v groff >/dev/null || apt_install groff-base

make_game() {
  quietly "$build/tools/make_sample_game" "$1"
  [[ -s "$1/pdata.hst" && -s "$1/ship.hst" && -s "$1/zarn.ini" ]] ||
    fail "make_sample_game left no complete game in $1"
}

# Runs the zarn binary $1 on a fresh sample game and checks status, console output, log and files.
check_zarn_run() {
  local bin="$1" label="$2" game="$tmp/game-$2" rc=0
  [[ -x "$bin" ]] || fail "$label: no executable $bin"

  (cd "$tmp" && "$bin" >"$tmp/usage.out" 2>&1) || rc=$?
  [[ $rc -eq 1 ]] || fail "$label: zarn without arguments ended with status $rc, not 1"
  grep -q 'Usage: zarn \[GameDirectory\]' "$tmp/usage.out" || fail "$label: no usage text"

  make_game "$game"
  cp -a "$game" "$game.before"
  rc=0
  (cd "$tmp" && "$bin" "$game" >"$tmp/run.out" 2>"$tmp/run.err") || rc=$?
  [[ $rc -eq 0 ]] || { cat "$tmp/run.err" >&2; fail "$label: zarn ended with status $rc"; }
  [[ ! -s "$tmp/run.err" ]] || { cat "$tmp/run.err" >&2; fail "$label: zarn wrote to stderr"; }
  [[ -f "$game/zarn.log" ]] || fail "$label: no zarn.log written"

  # The log is the version line, an empty line and the change reports; standard output is an
  # empty line, the same reports and another empty line. Every line ends in CR LF.
  local reports
  reports="$(grep -c 'has a ".*" setting!  Changed!' "$tmp/run.out" || true)"
  [[ "$reports" -gt 0 ]] || fail "$label: no change reported on the sample game"
  head -c 2 "$tmp/run.out" | cmp -s - <(printf '\r\n') || fail "$label: stdout does not start with CR LF"
  tail -c 2 "$tmp/run.out" | cmp -s - <(printf '\r\n') || fail "$label: stdout does not end with CR LF"
  head -n 1 "$game/zarn.log" | grep -q "^\\\$Id: zarn,v $version .*\\\$"$'\r'"\$" ||
    fail "$label: zarn.log does not start with the version line"
  cmp -s <(tail -n +3 "$game/zarn.log") <(sed '1d;$d' "$tmp/run.out") ||
    fail "$label: zarn.log and stdout do not hold the same change reports"
  [[ "$(sed -n 2p "$game/zarn.log")" == $'\r' ]] || fail "$label: no empty line after the version line"

  if cmp -s "$game/pdata.hst" "$game.before/pdata.hst" && cmp -s "$game/ship.hst" "$game.before/ship.hst"; then
    fail "$label: zarn reported changes but neither pdata.hst nor ship.hst changed"
  fi
  cmp -s "$game/zarn.ini" "$game.before/zarn.ini" || fail "$label: zarn.ini was changed"
  ok "$label: zarn ran the sample game, $reports changes, status 0"
}

# Builds examples/ against the zarn package under prefix $1 and checks its output.
check_example_cmake() {
  local prefix="$1" label="$2" out="$tmp/example-$2"
  quietly cmake -S "$root/examples" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
  local found
  found="$(sed -n 's/^zarn_DIR:PATH=//p' "$out/CMakeCache.txt")"
  [[ "$found" -ef "$prefix/lib/cmake/zarn" ]] ||
    fail "$label: find_package(zarn) used '$found', not the package under $prefix"
  quietly cmake --build "$out"
  "$out/list_planets" "$tmp/game-lib" >"$out/planets.txt"
  cmp "$tmp/planets.expected" "$out/planets.txt" || fail "$label: list_planets printed wrong planets"
  ok "$label: examples/ built with find_package(zarn) and printed 500 planets correctly"
}

say "installing into a temporary prefix"
prefix="$tmp/prefix"
quietly make -C "$root" install BUILD="$build" PREFIX="$prefix"
for f in bin/zarn share/man/man1/zarn.1 \
  include/zarn/strings/xstring.h include/zarn/gamefiles/game_directory.h \
  include/zarn/gamefiles/field_codec.h include/zarn/records/planet.h include/zarn/records/ship.h \
  include/zarn/records/amounts.h include/zarn/records/static_data.h \
  lib/libzarn_strings.a lib/libzarn_gamefiles.a lib/libzarn_records.a \
  lib/cmake/zarn/zarnConfig.cmake lib/cmake/zarn/zarnConfigVersion.cmake lib/pkgconfig/zarn.pc; do
  [[ -f "$prefix/$f" ]] || fail "make install did not install $f"
done
if find "$prefix" \( -iname '*test*' -o -name 'code_fixer*' -o -name '*codefixer*' \) | grep .; then
  fail "make install installed test or command-internal files (above)"
fi
ok "installed: command, manual page, headers, static libraries, CMake package and zarn.pc"

make_game "$tmp/game-lib"
expected_planets "$tmp/game-lib/pdata.hst" >"$tmp/planets.expected"
[[ "$(wc -l <"$tmp/planets.expected")" -eq 500 ]] || fail "sample pdata.hst does not hold 500 planets"

check_example_cmake "$prefix" installed

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[[ "$(pkg-config --modversion zarn)" == "$version" ]] || fail "zarn.pc does not carry version $version"
# shellcheck disable=SC2046  # the flags are meant to split
quietly g++ -std=c++17 -o "$tmp/list_planets_pc" "$root/examples/list_planets.cpp" $(pkg-config --cflags --libs zarn)
unset PKG_CONFIG_PATH
"$tmp/list_planets_pc" "$tmp/game-lib" >"$tmp/planets-pc.txt"
cmp "$tmp/planets.expected" "$tmp/planets-pc.txt" || fail "list_planets built with pkg-config printed wrong planets"
ok "installed: examples/list_planets.cpp built with pkg-config and printed the same planets"

check_zarn_run "$prefix/bin/zarn" installed

say "rendering the manual page"
page="$prefix/share/man/man1/zarn.1"
cmp -s "$page" "$root/doc/zarn.1" || fail "the installed manual page differs from doc/zarn.1"
warnings="$(groff -man -ww -z "$page" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns about the manual page: $warnings"
groff -man -ww -Tutf8 "$page" 2>&1 >"$tmp/zarn.txt" | (! grep .) || fail "groff warns when rendering the manual page"
for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' EXAMPLES NOTES 'SEE ALSO'; do
  grep -q "^$section\$" <(sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' "$tmp/zarn.txt") ||
    fail "the manual page has no section $section"
done
if command -v man >/dev/null; then
  [[ "$(man -M "$prefix/share/man" -w zarn)" -ef "$page" ]] || fail "man -M PREFIX/share/man does not find zarn"
fi
ok "manual page: no warnings, every section present"

say "making the packages"
rm -f "$build"/zarn_*.deb "$build"/zarn-*.tar.gz
quietly make -C "$root" package BUILD="$build"
shopt -s nullglob
debs=("$build"/zarn_"$version"_*.deb)
tars=("$build"/zarn-"$version"-*.tar.gz)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || fail "make package made ${#debs[@]} .deb files of version $version"
[[ ${#tars[@]} -eq 1 ]] || fail "make package made ${#tars[@]} .tar.gz files of version $version"
deb="${debs[0]}"
tarball="${tars[0]}"

[[ "$(dpkg-deb -f "$deb" Package)" == zarn ]] || fail ".deb has the wrong package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail ".deb has not the version $version"
description="$(dpkg-deb -f "$deb" Description)"
[[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 && "$description" == *FC* ]] ||
  fail ".deb has no proper description: $description"

dpkg-deb -x "$deb" "$tmp/deb"
# The .deb must depend on exactly the packages that hold the shared libraries its zarn links.
ldconfig="$(command -v ldconfig || echo /sbin/ldconfig)"
needed_packages() {
  local soname path pkg
  objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }' | while read -r soname; do
    path="$("$ldconfig" -p | awk -v so="$soname" '$1 == so && /x86-64|x86_64|64bit/ { print $NF; exit }')"
    [[ -n "$path" ]] || path="$("$ldconfig" -p | awk -v so="$soname" '$1 == so { print $NF; exit }')"
    [[ -n "$path" ]] || fail "cannot find $soname, linked by zarn"
    pkg="$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
      dpkg -S "/usr$path" 2>/dev/null)" || fail "no package holds $path"
    echo "${pkg%%:*}"
  done | sort -u
}
needed="$(needed_packages "$tmp/deb/usr/bin/zarn")"
depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep . | sort -u)"
[[ "$needed" == "$depends" ]] ||
  fail ".deb depends on '${depends//$'\n'/ }' but its zarn links libraries of '${needed//$'\n'/ }'"
ok ".deb: zarn $version, depends on ${depends//$'\n'/ }"

for f in usr/bin/zarn usr/share/man/man1/zarn.1 usr/include/zarn/records/planet.h \
  usr/lib/libzarn_records.a usr/lib/cmake/zarn/zarnConfig.cmake usr/lib/pkgconfig/zarn.pc; do
  [[ -f "$tmp/deb/$f" ]] || fail ".deb does not hold $f"
done
ok ".deb: $(basename "$deb") holds the command, manual page and library"
check_zarn_run "$tmp/deb/usr/bin/zarn" deb
check_example_cmake "$tmp/deb/usr" deb

mkdir "$tmp/tar"
tar -xzf "$tarball" -C "$tmp/tar"
tar_top="$tmp/tar/$(basename "$tarball" .tar.gz)"
for f in bin/zarn share/man/man1/zarn.1 include/zarn/strings/xstring.h lib/cmake/zarn/zarnConfig.cmake; do
  [[ -f "$tar_top/$f" ]] || fail ".tar.gz does not hold $(basename "$tarball" .tar.gz)/$f"
done
ok ".tar.gz: $(basename "$tarball") holds the command, manual page and library"
check_zarn_run "$tar_top/bin/zarn" tar.gz

